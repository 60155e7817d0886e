#pragma once
// A page tuned as a procedure: "Init" keeps the camera's state and puts it
// into a neutral one, an end button ("Restore", "Finish", "Apply") puts it
// back. The page makes `procedure_` from its buttons (pages/pagekit.h);
// this base answers the tuning window from it: IsInInitMode is whether the
// procedure runs, SetInitMode starts or ends it the way the page's buttons do.
#include <memory>

#include "pages/propertypagebase.h"

namespace qv::pages {

class InitProcedure;

class ProcedurePage : public TMyIspPropertyPage {
    Q_OBJECT
public:
    using TMyIspPropertyPage::TMyIspPropertyPage;
    ~ProcedurePage() override;

    bool IsInInitMode() override;
    void SetInitMode(bool enter) override;

protected:
    // What SetInitMode(true) and SetInitMode(false) do: the page's Init, and
    // its end button.
    virtual void startProcedure() = 0;
    virtual void endProcedure() = 0;

    std::unique_ptr<InitProcedure> procedure_;
};

}  // namespace qv::pages
