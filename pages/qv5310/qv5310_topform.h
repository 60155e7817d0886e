#pragma once
// QV5310 user settings: 'i' driver picture controls, a DRC strength row that
// Auto DRC switches off, and Auto Contrast sent the moment it is ticked.
#include "pages/common/usersettings.h"

namespace qv::pages {

extern const UserSettingsDesc kQV5310UserSettings;

class TfrmQV5310Top : public UserSettingsPage {
    Q_OBJECT
public:
    explicit TfrmQV5310Top(QWidget* parent = nullptr) : UserSettingsPage(kQV5310UserSettings, parent) {
        setObjectName(QStringLiteral("frmQV5310Top"));
    }
};

}  // namespace qv::pages
