#pragma once
// The QV5310 tuning window (also serves the QV5330).
#include "pages/tuningwindow.h"

namespace qv::pages {

class TFormQv5310Control : public TuningWindow {
    Q_OBJECT
public:
    explicit TFormQv5310Control(QWidget* parent = nullptr);
    // The window's pages in slot and tree order.
    static std::vector<PageSlot> pageTable();
};

}  // namespace qv::pages
