/*
 * Answers the tuning window's init-mode queries from the page's InitProcedure and sends
 * SetInitMode to the page's start or end step.
 */
#include "pages/procedurepage.h"

#include "pages/pagekit.h"

namespace qv::pages {

ProcedurePage::~ProcedurePage() = default;

// A page that has not made procedure_ yet reports false.
bool ProcedurePage::IsInInitMode() { return procedure_ && procedure_->running(); }

void ProcedurePage::SetInitMode(bool enter) {
    if (enter)
        startProcedure();
    else
        endProcedure();
}

}  // namespace qv::pages
