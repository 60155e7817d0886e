#pragma once
// QV5320 image adjustment ("Color Mapping"): the shared page with the
// QV5320's auto adjust switch; the auto contrast is left alone.
#include "pages/common/imageadjust.h"

namespace qv::pages {

inline const ImageAdjustmentDesc kQV5320ImageAdjustment{.codes = kQV5320Codes, .autoContrast = false};

class TfrmQV5320ImageAdjustment : public ImageAdjustmentPage {
    Q_OBJECT
public:
    explicit TfrmQV5320ImageAdjustment(QWidget* parent = nullptr) : ImageAdjustmentPage(kQV5320ImageAdjustment, parent) {
        setObjectName(QStringLiteral("frmQV5320ImageAdjustment"));
    }
};

}  // namespace qv::pages
