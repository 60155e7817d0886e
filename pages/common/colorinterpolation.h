#pragma once
// The colour interpolation page (QV5320): the demosaicing stage's edge
// threshold, frequency threshold and frequency blend, sent as one 6-byte
// block. Its values are read from the configuration file when the page
// opens but written only by "Dump Cfg", to a file of their own.
#include "analysis/paramblocks.h"
#include "pages/common/neutraltuningpage.h"

namespace qv::pages {

class ColorInterpolationPage : public NeutralTuningPage {
    Q_OBJECT
public:
    explicit ColorInterpolationPage(QWidget* parent);

    void LoadCfg(const QString& cfgPath) override;
    // The configuration file does not keep this page's values.
    void SaveCfg(const QString&) override {}
    void DumpKeys(const QString& path) override;
    void ApplyAll() override;

    const analysis::ci::Params& params() const { return params_; }

protected:
    // Init shows what the camera's stage holds.
    void readCamera() override;

private:
    analysis::ci::Params params_;
};

}  // namespace qv::pages
