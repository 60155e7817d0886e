#pragma once
// The QV5320 tuning window.
#include "pages/tuningwindow.h"

namespace qv::pages {

class TFormQv5320Control : public TuningWindow {
    Q_OBJECT
public:
    explicit TFormQv5320Control(QWidget* parent = nullptr);
    // The window's pages in slot and tree order.
    static std::vector<PageSlot> pageTable();
};

}  // namespace qv::pages
