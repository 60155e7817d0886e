#pragma once
// QV5320 sharpness: the QV5310 sharpens through its user settings and auto
// adjust pages instead.
#include "pages/common/sharpness.h"

namespace qv::pages {

class TfrmQV5320Sharp : public SharpnessPage {
    Q_OBJECT
public:
    explicit TfrmQV5320Sharp(QWidget* parent = nullptr) : SharpnessPage(parent) {
        setObjectName(QStringLiteral("frmQV5320Sharp"));
    }
};

}  // namespace qv::pages
