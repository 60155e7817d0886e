/*
 * Binds the seven contrast enhancement parameters to slider rows of a neutral tuning page. It
 * reads and writes them as keys of the "CE" section of a .cfg file and sends them to the camera
 * packed into one block. The constructor points each slider at a field of params_. LoadCfg,
 * SaveCfg and ApplyAll all work on that same struct.
 */
#include "pages/common/contrastenhancement.h"

#include "link/codes.h"
#include "link/deviceinf.h"
#include "pages/common/cfgio.h"

namespace qv::pages {

namespace {
using P = analysis::ce::Params;
// In row order, which is also the order the keys are written.
constexpr cfgio::KeyOf<P> kKeys[] = {
    {"CE", "ce_bghno_0", "16", &P::bghno0}, {"CE", "ce_bgvno_0", "9", &P::bgvno0},
    {"CE", "ce_bghno_1", "5", &P::bghno1},  {"CE", "ce_bgvno_1", "3", &P::bgvno1},
    {"CE", "ce_blend", "239", &P::blend},   {"CE", "ce_strength", "20", &P::strength},
    {"CE", "ce_th", "3", &P::threshold},
};
// Bounds read off the rows: block counts 1 to 16, blend ratio and threshold 0 to 255, strength 0
// to 1023.
constexpr SliderRow kRows[] = {
    {"BlkHNum_0", "ScrollBarBlkHNum0", "EditBlkHNum0", 1, 16, 1, true},
    {"BlkVNum_0", "ScrollBarBlkVNum0", "EditBlkVNum0", 1, 16, 1, true},
    {"BlkHNum_1", "ScrollBarBlkHNum1", "EditBlkHNum1", 1, 16, 1, true},
    {"BlkVNum_1", "ScrollBarBlkVNum1", "EditBlkVNum1", 1, 16, 1, true},
    {"Blend ratio", "ScrollBarBlendRatio", "EditBlendRato", 0, 255, 0, true},
    {"Strength", "ScrollBarStrength", "EditStrength", 0, 1023, 0, true},
    {"Threshold", "ScrollBarThreshold", "EditThreshold", 0, 255, 0, true},
};

// While tuning: register 8 bit 30 clear, register 12 bit 18 set, and the
// automatic adjustment, automatic DRC and functions 0x48 and 0x44 off.
NeutralPageDesc desc() {
    const ChipCodes& c = kQV5320Codes;
    // Each register entry is an AND mask, then an OR value. The first clears only bit 30, so
    // 0x40000001 becomes 0x00000001. The second keeps every bit and sets bit 18. Each function
    // pair is a get code and a set code.
    return {{{{reg::kControl, ~(1u << 30), 0}, {reg::kOutputPath, 0xFFFFFFFF, 1u << 18}},
             0,
             {{c.getAdjustEnable, c.setAdjustEnable},
              {AE_IOC_GET_AUTO_DRC, AE_IOC_SET_AUTO_DRC},
              {c.getFunc48, c.setFunc48},
              {ISP_IOC_GET_FUNC44, ISP_IOC_SET_FUNC44}}},
            false,
            "CE.cfg",
            "Config File *.cfg (*.cfg)"};
}
}  // namespace

ContrastEnhancementPage::ContrastEnhancementPage(QWidget* parent) : NeutralTuningPage(desc(), parent) {
    pageName = QStringLiteral("Contrast Enhancement");
    std::vector<ValueRef> values;
    // Pointer-to-member access gives one reference per key, in kKeys order, into this page's own
    // params_. addSettings receives these references together with kRows.
    for (const auto& k : kKeys) values.push_back(ref(params_.*(k.member)));
    addSettings(kRows, values);
}

void ContrastEnhancementPage::LoadCfg(const QString& cfgPath) { cfgio::loadKeys(cfgPath, kKeys, params_); }

void ContrastEnhancementPage::SaveCfg(const QString& cfgPath) { cfgio::saveKeys(cfgPath, kKeys, params_); }

void ContrastEnhancementPage::ApplyAll() {
    // With sending off or the link down, slider edits stay only in params_ until a later call.
    if (!sendEnabled || !connectionUp()) return;
    // All seven fields go out together in one ioctl, so a single changed slider still rewrites the
    // whole block.
    const analysis::ce::Block block = analysis::ce::pack(params_);
    device->IoctlWrite(ISP_IOC_SET_CE_PARAM, block.data(), block.size());
}

}  // namespace qv::pages
