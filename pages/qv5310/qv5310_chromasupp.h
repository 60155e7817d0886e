#pragma once
// QV5310 chroma suppression: the shared page (both chips use the same
// registers, keys and behaviour).
#include "pages/common/chromasupp.h"

namespace qv::pages {

class TfrmQV5310ChromaSupp : public ChromaSuppressionPage {
    Q_OBJECT
public:
    explicit TfrmQV5310ChromaSupp(QWidget* parent = nullptr) : ChromaSuppressionPage(parent) {
        setObjectName(QStringLiteral("frmQV5310ChromaSupp"));
    }
};

}  // namespace qv::pages
