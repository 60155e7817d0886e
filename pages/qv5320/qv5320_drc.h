#pragma once
// QV5320 dynamic range compression: the shared page with the "Global Gamma" mode box; the maximum gain ratio; Init leaves the auto contrast alone.
#include "pages/common/drc.h"

namespace qv::pages {

class TfrmQV5320Drc : public DrcPage {
    Q_OBJECT
public:
    explicit TfrmQV5320Drc(QWidget* parent = nullptr)
        : DrcPage({.codes = kQV5320Codes, .autoContrast = false, .globalGammaCombo = true, .height = 592},
                  parent) {
        setObjectName(QStringLiteral("frmQV5320Drc"));
    }
};

}  // namespace qv::pages
