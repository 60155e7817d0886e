#pragma once
// QV5310 dynamic range compression: the shared page with four "Standard" sliders; Q coefficients; its Init also clears the auto contrast.
#include "pages/common/drc.h"

namespace qv::pages {

class TfrmQV5310Drc : public DrcPage {
    Q_OBJECT
public:
    explicit TfrmQV5310Drc(QWidget* parent = nullptr)
        : DrcPage({.codes = kQV5310Codes, .autoContrast = true, .globalGammaCombo = false, .height = 570},
                  parent) {
        setObjectName(QStringLiteral("frmQV5310Drc"));
    }
};

}  // namespace qv::pages
