#pragma once
// QV5320 contrast enhancement (the class name is spelled as the tool has
// always spelled it): the QV5310 has no such stage.
#include "pages/common/contrastenhancement.h"

namespace qv::pages {

class TfrmQV5320ContrastEnhacement : public ContrastEnhancementPage {
    Q_OBJECT
public:
    explicit TfrmQV5320ContrastEnhacement(QWidget* parent = nullptr) : ContrastEnhancementPage(parent) {
        setObjectName(QStringLiteral("frmQV5320ContrastEnhacement"));
    }
};

}  // namespace qv::pages
