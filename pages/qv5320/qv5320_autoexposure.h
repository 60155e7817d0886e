#pragma once
// QV5320 auto exposure: the shared page with the shared exposure codes.
#include "pages/common/autoexposure.h"

namespace qv::pages {

class TfrmQV5320AutoExposure : public AutoExposurePage {
    Q_OBJECT
public:
    explicit TfrmQV5320AutoExposure(QWidget* parent = nullptr) : AutoExposurePage(kAutoExposureCodes, parent) {
        setObjectName(QStringLiteral("frmQV5320AutoExposure"));
    }
};

}  // namespace qv::pages
