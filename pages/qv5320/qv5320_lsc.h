#pragma once
// QV5320 lens shading: the shared page with the QV5320 codes (analysis/lsc's
// chip table says how Apply reaches the camera and what Init touches).
#include "pages/common/lensshading.h"

namespace qv::pages {

class TfrmQV5320LSC : public LensShadingPage {
    Q_OBJECT
public:
    explicit TfrmQV5320LSC(QWidget* parent = nullptr) : LensShadingPage(Chip::QV5320, parent) {
        setObjectName(QStringLiteral("frmQV5320LSC"));
    }
};

}  // namespace qv::pages
