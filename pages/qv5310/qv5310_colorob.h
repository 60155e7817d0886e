#pragma once
// QV5310 black level: the shared page with the QV5310 codes; its Init also
// saves, clears and restores the auto contrast.
#include "pages/common/colorob.h"

namespace qv::pages {

class TfrmQV5310ColorOB : public ColorObPage {
    Q_OBJECT
public:
    explicit TfrmQV5310ColorOB(QWidget* parent = nullptr)
        : ColorObPage({.codes = kQV5310Codes, .autoContrast = true, .keepsReg12 = false}, parent) {
        setObjectName(QStringLiteral("frmQV5310ColorOB"));
    }
};

}  // namespace qv::pages
