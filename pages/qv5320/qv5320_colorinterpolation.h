#pragma once
// QV5320 colour interpolation: the QV5310 has no such stage.
#include "pages/common/colorinterpolation.h"

namespace qv::pages {

class TfrmQV5320ColorInterpolation : public ColorInterpolationPage {
    Q_OBJECT
public:
    explicit TfrmQV5320ColorInterpolation(QWidget* parent = nullptr) : ColorInterpolationPage(parent) {
        setObjectName(QStringLiteral("frmQV5320ColorInterpolation"));
    }
};

}  // namespace qv::pages
