#pragma once
// QV5320 gamma: the shared page with the QV5320 sensor-mode, adjust and
// FUNC4B codes; its Init leaves the auto contrast alone.
#include "pages/common/gamma.h"

namespace qv::pages {

class TfrmQV5320Gamma : public GammaPage {
    Q_OBJECT
public:
    explicit TfrmQV5320Gamma(QWidget* parent = nullptr)
        : GammaPage({.codes = kQV5320Codes, .autoContrast = false}, parent) {
        setObjectName(QStringLiteral("frmQV5320Gamma"));
    }
};

}  // namespace qv::pages
