#pragma once
// QV5310 image adjustment ("Color Mapping"): the shared page with the
// QV5310's auto adjust switch; Init also keeps and clears the auto contrast.
#include "pages/common/imageadjust.h"

namespace qv::pages {

inline const ImageAdjustmentDesc kQV5310ImageAdjustment{.codes = kQV5310Codes, .autoContrast = true};

class TfrmQV5310ImageAdjustment : public ImageAdjustmentPage {
    Q_OBJECT
public:
    explicit TfrmQV5310ImageAdjustment(QWidget* parent = nullptr) : ImageAdjustmentPage(kQV5310ImageAdjustment, parent) {
        setObjectName(QStringLiteral("frmQV5310ImageAdjustment"));
    }
};

}  // namespace qv::pages
