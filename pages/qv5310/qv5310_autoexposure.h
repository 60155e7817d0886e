#pragma once
// QV5310 auto exposure: the shared page with the shared exposure codes.
#include "pages/common/autoexposure.h"

namespace qv::pages {

class TfrmQV5310AutoExposure : public AutoExposurePage {
    Q_OBJECT
public:
    explicit TfrmQV5310AutoExposure(QWidget* parent = nullptr) : AutoExposurePage(kAutoExposureCodes, parent) {
        setObjectName(QStringLiteral("frmQV5310AutoExposure"));
    }
};

}  // namespace qv::pages
