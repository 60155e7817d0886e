#pragma once
// The shape of the QV5320 pages that tune one stage in the neutral state
// (pages/common/neutralstate.h): "Init" / "Finish" / "Dump Cfg" across the
// top, a "Settings" group of rows whose every commit sends the stage's whole
// parameter block (ApplyAll), and SetInitMode running Init (then ApplyAll)
// or Finish.
#include <memory>
#include <span>

#include "pages/common/neutralstate.h"
#include "pages/pagekit.h"
#include "pages/propertypagebase.h"

class QVBoxLayout;

namespace qv::pages {

struct NeutralPageDesc {
    NeutralStateDesc neutral;
    bool locksMainWindow;  // Init disables the main window's upload controls
    const char* dumpFile;  // what "Dump Cfg" proposes
    const char* dumpFilter;
};

class NeutralTuningPage : public TMyIspPropertyPage {
    Q_OBJECT
public:
    bool IsInInitMode() override { return procedure_->running(); }
    void SetInitMode(bool enter) override;

    // Nothing without the command connection.
    void ButtonInitClick();
    void ButtonFinishClick();

protected:
    NeutralTuningPage(const NeutralPageDesc& desc, QWidget* parent);
    // The "Settings" rows, row i bound to values[i].
    void addSettings(std::span<const SliderRow> rows, const std::vector<ValueRef>& values);
    // After the neutral state is in place and before sending resumes: what
    // the page reads from the camera.
    virtual void readCamera() {}

private:
    NeutralState neutral_;
    std::unique_ptr<InitProcedure> procedure_;
    QVBoxLayout* layout_ = nullptr;
};

}  // namespace qv::pages
