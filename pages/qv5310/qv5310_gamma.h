#pragma once
// QV5310 gamma: the shared page with the QV5310 sensor-mode, adjust and
// FUNC4B codes; its Init also clears the auto contrast.
#include "pages/common/gamma.h"

namespace qv::pages {

class TfrmQV5310Gamma : public GammaPage {
    Q_OBJECT
public:
    explicit TfrmQV5310Gamma(QWidget* parent = nullptr)
        : GammaPage({.codes = kQV5310Codes, .autoContrast = true}, parent) {
        setObjectName(QStringLiteral("frmQV5310Gamma"));
    }
};

}  // namespace qv::pages
