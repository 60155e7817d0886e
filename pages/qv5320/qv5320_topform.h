#pragma once
// QV5320 user settings: 'm' driver picture controls, no DRC strength row, and
// Auto Contrast recorded only (it reaches the camera with the next ApplyAll).
#include "pages/common/usersettings.h"

namespace qv::pages {

extern const UserSettingsDesc kQV5320UserSettings;

class TfrmQV5320Top : public UserSettingsPage {
    Q_OBJECT
public:
    explicit TfrmQV5320Top(QWidget* parent = nullptr) : UserSettingsPage(kQV5320UserSettings, parent) {
        setObjectName(QStringLiteral("frmQV5320Top"));
    }
};

}  // namespace qv::pages
