#include "pages/blankpage.h"

namespace qv::pages {

TPropPageBlank::TPropPageBlank(QWidget* parent) : TMyIspPropertyPage(parent) {
    setObjectName(QStringLiteral("PropPageBlank"));
    resize(526, 479);
}

void TPropPageBlank::PageOpen(const QString&) {
    sendEnabled = false;
    sendEnabled = true;
}

}  // namespace qv::pages
