/*
 * Constructs the blank page with its object name and a starting size.
 */
#include "pages/blankpage.h"

namespace qv::pages {

TPropPageBlank::TPropPageBlank(QWidget* parent) : TMyIspPropertyPage(parent) {
    setObjectName(QStringLiteral("PropPageBlank"));
    resize(526, 479);
}

}  // namespace qv::pages
