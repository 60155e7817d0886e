#pragma once
// The contrast enhancement page (QV5320): the block-based contrast
// enhancement's two block grids, blend ratio, strength and threshold, sent
// as one 28-byte block on every commit.
#include "analysis/paramblocks.h"
#include "pages/common/neutraltuningpage.h"

namespace qv::pages {

class ContrastEnhancementPage : public NeutralTuningPage {
    Q_OBJECT
public:
    explicit ContrastEnhancementPage(QWidget* parent);

    void LoadCfg(const QString& cfgPath) override;
    void SaveCfg(const QString& cfgPath) override;
    void ApplyAll() override;

    const analysis::ce::Params& params() const { return params_; }

private:
    analysis::ce::Params params_;
};

}  // namespace qv::pages
