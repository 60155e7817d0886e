#pragma once
// QV5310 lens shading: the shared page with the QV5310 codes (analysis/lsc's
// chip table says how Apply reaches the camera and what Init touches).
#include "pages/common/lensshading.h"

namespace qv::pages {

class TfrmQV5310LSC : public LensShadingPage {
    Q_OBJECT
public:
    explicit TfrmQV5310LSC(QWidget* parent = nullptr) : LensShadingPage(Chip::QV5310, parent) {
        setObjectName(QStringLiteral("frmQV5310LSC"));
    }
};

}  // namespace qv::pages
