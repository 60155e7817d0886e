/*
 * Holds the colour interpolation page's three demosaicing parameters in params_ and binds them to
 * three slider rows. The rows and the configuration keys point to the same Params fields. ApplyAll
 * packs the fields into one block and sends it with a single ioctl. readCamera reads that block
 * back and refreshes the controls. desc() fixes the neutral camera state that the tuning base
 * class sets up while tuning runs.
 */
#include "pages/common/colorinterpolation.h"

#include "link/codes.h"
#include "link/deviceinf.h"
#include "pages/common/cfgio.h"

namespace qv::pages {

namespace {
using P = analysis::ci::Params;
// Each entry gives a section, a key, a default text and the Params field it fills. The constructor
// binds these fields to kRows by position, so the two tables must stay in the same order.
constexpr cfgio::KeyOf<P, std::uint32_t> kKeys[] = {
    {"CI", "edge_dth", "64", &P::edgeDth}, {"CI", "freq_th", "0", &P::freqTh}, {"CI", "freq_blend", "8", &P::freqBlend}};
constexpr SliderRow kRows[] = {
    {"EdgeDth", "ScrollBarEdgeDth", "EditEdgeDth", 0, 8191, 0, true},
    {"FreqTh", "ScrollBarFreqTh", "EditFreqTh", 0, 1023, 0, true},
    {"FreqBlend", "ScrollBarFreqBlend", "EditFreqBlend", 0, 16, 0, true},
};

// While tuning: register 8 bit 30 clear, the tuning switch at 0 and the
// automatic adjustment, automatic DRC and function 0x48 off.
NeutralPageDesc desc() {
    const ChipCodes& c = kQV5320Codes;
    return {{{{reg::kControl, ~(1u << 30), 0}},
             ISP_IOC_SET_SWITCH3C,
             {{c.getAdjustEnable, c.setAdjustEnable}, {AE_IOC_GET_AUTO_DRC, AE_IOC_SET_AUTO_DRC}, {c.getFunc48, c.setFunc48}}},
            true,
            "CI.txt",
            "Setting File *.txt (*.txt)"};
}
}  // namespace

ColorInterpolationPage::ColorInterpolationPage(QWidget* parent) : NeutralTuningPage(desc(), parent) {
    pageName = QStringLiteral("Color Interpolation");
    std::vector<ValueRef> values;
    // Builds the value list in kKeys order, so value i drives the slider described by kRows[i].
    for (const auto& k : kKeys) values.push_back(ref(params_.*(k.member)));
    addSettings(kRows, values);
}

void ColorInterpolationPage::LoadCfg(const QString& cfgPath) { cfgio::loadKeys(cfgPath, kKeys, params_); }

void ColorInterpolationPage::DumpKeys(const QString& path) { cfgio::saveKeys(path, kKeys, params_); }

void ColorInterpolationPage::ApplyAll() {
    // Nothing is sent while sending is paused or the connection is down.
    if (!sendEnabled || !connectionUp()) return;
    const analysis::ci::Block block = analysis::ci::pack(params_);
    device->IoctlWrite(ISP_IOC_SET_CI_PARAM, block.data(), block.size());
}

void ColorInterpolationPage::readCamera() {
    analysis::ci::Block block{};
    // If the read fails, params_ and the controls keep their current values.
    if (!device->IoctlRead(ISP_IOC_GET_CI_PARAM, block.data(), block.size())) return;
    params_ = analysis::ci::unpack(block);
    // Sending stays held off while the controls are filled, so the values just read are not
    // written straight back.
    SendPause quiet(*this);
    FillControls();
}

}  // namespace qv::pages
