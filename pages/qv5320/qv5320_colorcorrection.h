#pragma once
// QV5320 colour correction: the shared page with the QV5320's requests; the
// error display stays on CIEDE2000, the auto contrast is left alone, the
// white balance ratio of each light is fitted and saved with the matrices,
// and "Apply" sends the CV tables only.
#include "pages/common/colorcorrection.h"

namespace qv::pages {

inline const ColorCorrectionDesc kQV5320ColorCorrection{
    .codes = kQV5320Codes,
    .temperatureName = "RadioGroup5320ColorTemperature",
    .optionGroupName = "GroupBox5320CCOption",
    .preserveWhiteName = "CheckBox5320CCWPPLS",
    .correctWithYName = "CheckBox5320CC3DYUV",
    .errorDisplayShown = false,
    .autoContrast = false,
    .rbRatio = true,
};

class TfrmQV5320ColorCorrection : public ColorCorrectionPage {
    Q_OBJECT
public:
    explicit TfrmQV5320ColorCorrection(QWidget* parent = nullptr)
        : ColorCorrectionPage(kQV5320ColorCorrection, parent) {
        setObjectName(QStringLiteral("frmQV5320ColorCorrection"));
    }
};

}  // namespace qv::pages
