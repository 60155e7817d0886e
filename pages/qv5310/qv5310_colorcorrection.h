#pragma once
// QV5310 (and QV5330) colour correction: the shared page with the QV5310's
// requests; "Apply" sends the CC and the CV tables.
#include "pages/common/colorcorrection.h"

namespace qv::pages {

inline const ColorCorrectionDesc kQV5310ColorCorrection{
    .codes = kQV5310Codes,
    .temperatureName = "RadioGroup5310ColorTemperature",
    .optionGroupName = "GroupBox5310CCOption",
    .preserveWhiteName = "CheckBox5310CCWPPLS",
    .correctWithYName = "CheckBox5310CC3DYUV",
    .errorDisplayShown = true,
    .autoContrast = true,
    .rbRatio = false,
};

class TfrmQV5310ColorCorrection : public ColorCorrectionPage {
    Q_OBJECT
public:
    explicit TfrmQV5310ColorCorrection(QWidget* parent = nullptr)
        : ColorCorrectionPage(kQV5310ColorCorrection, parent) {
        setObjectName(QStringLiteral("frmQV5310ColorCorrection"));
    }
};

}  // namespace qv::pages
