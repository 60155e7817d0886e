#pragma once
// QV5320 black level: the shared page with the QV5320 codes; its Init leaves
// the auto contrast alone and clears bit 21 of register 12 until Restore.
#include "pages/common/colorob.h"

namespace qv::pages {

class TfrmQV5320ColorOB : public ColorObPage {
    Q_OBJECT
public:
    explicit TfrmQV5320ColorOB(QWidget* parent = nullptr)
        : ColorObPage({.codes = kQV5320Codes, .autoContrast = false, .keepsReg12 = true}, parent) {
        setObjectName(QStringLiteral("frmQV5320ColorOB"));
    }
};

}  // namespace qv::pages
