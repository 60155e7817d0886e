#pragma once
// QV5320 chroma suppression: the shared page (both chips use the same
// registers, keys and behaviour).
#include "pages/common/chromasupp.h"

namespace qv::pages {

class TfrmQV5320ChromaSupp : public ChromaSuppressionPage {
    Q_OBJECT
public:
    explicit TfrmQV5320ChromaSupp(QWidget* parent = nullptr) : ChromaSuppressionPage(parent) {
        setObjectName(QStringLiteral("frmQV5320ChromaSupp"));
    }
};

}  // namespace qv::pages
