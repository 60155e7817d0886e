#pragma once
// QV5310 auto adjust: the shared page with the QV5310 family's set table,
// register writes and temporal NR requests.
#include "pages/common/autoadjust.h"

namespace qv::pages {

class TfrmQV5310AutoAdjust : public AutoAdjustPage {
    Q_OBJECT
public:
    explicit TfrmQV5310AutoAdjust(QWidget* parent = nullptr)
        : AutoAdjustPage({.chip = Chip::QV5310, .codes = kQV5310Codes, .adj = kQV5310AutoAdjust}, parent) {
        setObjectName(QStringLiteral("frmQV5310AutoAdjust"));
    }
};

}  // namespace qv::pages
