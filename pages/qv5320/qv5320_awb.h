#pragma once
// QV5320 white balance: the shared page with its W8 / C6 / C4 filters, an
// orange D65 group, and Analysis that wants a region chosen in the view.
#include "pages/common/whitebalance.h"

namespace qv::pages {

inline const WhiteBalanceDesc kQV5320WhiteBalance{
    .chip = Chip::QV5320,
    .slot4 = {"BitBtn_W8_A", "W8"},
    .slot10 = {"BitBtn_C6_D65", "C6"},
    .slot11 = {"BitBtn_C4_D65", "C4"},
    .d65Colour = QColor(0xFF, 0x80, 0x40),  // 0x4080FF in B, G, R order
    .analysisNeedsRoi = true,
};

class TfrmQV5320AWB : public WhiteBalancePage {
    Q_OBJECT
public:
    explicit TfrmQV5320AWB(QWidget* parent = nullptr) : WhiteBalancePage(kQV5320WhiteBalance, parent) {
        setObjectName(QStringLiteral("frmQV5320AWB"));
    }
};

}  // namespace qv::pages
