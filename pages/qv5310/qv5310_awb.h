#pragma once
// QV5310 white balance: the shared page with its W12 / C12 / C6 filters, a
// yellow D65 group, and Analysis that runs without a region chosen.
#include "pages/common/whitebalance.h"

namespace qv::pages {

inline const WhiteBalanceDesc kQV5310WhiteBalance{
    .chip = Chip::QV5310,
    .slot4 = {"BitBtn_W12_A", "W12"},
    .slot10 = {"BitBtn_C12_D65", "C12"},
    .slot11 = {"BitBtn_C6_D65", "C6"},
    .d65Colour = QColor(Qt::yellow),
    .analysisNeedsRoi = false,
};

class TfrmQV5310AWB : public WhiteBalancePage {
    Q_OBJECT
public:
    explicit TfrmQV5310AWB(QWidget* parent = nullptr) : WhiteBalancePage(kQV5310WhiteBalance, parent) {
        setObjectName(QStringLiteral("frmQV5310AWB"));
    }
};

}  // namespace qv::pages
