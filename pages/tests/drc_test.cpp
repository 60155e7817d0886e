// The dynamic range compression page against the simulated camera: the
// register traffic of Apply in the ISP's order with the read-modify-writes
// keeping the other bits, the background window messages, the "Standard"
// sliders, Init then Restore.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <map>

#include "analysis/drc.h"
#include "pages/qv5310/qv5310_drc.h"
#include "pages/qv5320/qv5320_drc.h"
#include "pages/radiogroup.h"
#include "pages/tests/simrig.h"

namespace qv::pages {
namespace {

namespace d = analysis::drc;
using test::SimRig;
using test::Write;

// Joins four bytes starting at i, lowest first: bytes 0x78 0x56 0x34 0x12 give 0x12345678. Callers
// make sure i + 3 is inside the payload; ops() checks the payload size before each call.
std::uint32_t le32(const std::vector<std::uint8_t>& p, std::size_t i) {
    return std::uint32_t(p[i] | (p[i + 1] << 8) | (p[i + 2] << 16) | (std::uint32_t(p[i + 3]) << 24));
}

// One register request as the camera saw it.
struct Op {
    // For 'L' the address is the list's first address and the value is its length. For 'R' the
    // value is always 0, so the value a read returned never affects a comparison.
    char kind;  // 'L' list, 'W' write, 'R' read
    std::uint32_t address;
    std::uint32_t value;
    // Equality over all three fields lets EXPECT_EQ compare whole vectors of Op. The printer below
    // lets gtest show a mismatch.
    bool operator==(const Op&) const = default;
};
// Prints the address in decimal and the value in hex, e.g. "W 976 0xabcdec00".
std::ostream& operator<<(std::ostream& os, const Op& o) {
    return os << o.kind << " " << o.address << " 0x" << std::hex << o.value << std::dec;
}

// The parameter is the chip id. 0x5320 selects the QV5320 page and every other value selects the
// QV5310 page.
class DrcTest : public ::testing::TestWithParam<std::uint32_t> {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.ready());
        if (GetParam() == 0x5320)
            page = std::make_unique<TfrmQV5320Drc>();
        else
            page = std::make_unique<TfrmQV5310Drc>();
        page->device = rig.dev.get();
        page->show();
    }
    Chip chip() const { return GetParam() == 0x5320 ? Chip::QV5320 : Chip::QV5310; }
    const ChipCodes& codes() const { return chipCodes(chip()); }
    // The register requests in order; a list shows as its first address and its length.
    std::vector<Op> ops() const {
        std::vector<Op> out;
        for (const auto& r : rig.server.requests()) {
            if (r.code == codes().writeRegList && r.payload.size() >= 16)
                out.push_back({'L', le32(r.payload, 8), le32(r.payload, 0)});
            else if (r.code == codes().writeReg && r.payload.size() >= 8)
                out.push_back({'W', le32(r.payload, 0), le32(r.payload, 4)});
            else if (r.code == codes().readReg && r.payload.size() >= 4)
                out.push_back({'R', le32(r.payload, 0), 0});
        }
        return out;
    }
    QLineEdit* edit(const char* name) { return page->findChild<QLineEdit*>(name); }

    // Built from GetParam in the member initialiser, because gtest sets the parameter before it
    // constructs the fixture.
    SimRig rig{GetParam()};
    std::unique_ptr<DrcPage> page;
};

TEST_P(DrcTest, ApplySendsTheRegistersInOrderKeepingTheOtherBits) {
    page->PageOpen(rig.file("e.cfg", ""));
    EXPECT_EQ(page->width(), 12);
    edit("Edit_DivW")->setText("6");
    edit("Edit_DivH")->setText("6");
    // Every bit pattern is distinct, so a mask that wrongly clears or keeps a bit shows up in the
    // final register.
    constexpr std::uint32_t kOld932 = 0xDEADBEEF, kOld976 = 0xABCDEC00;
    rig.server.setReg(932, kOld932);
    rig.server.setReg(976, kOld976);
    // Clearing the requests here leaves only the ApplyAll traffic for the comparison.
    rig.server.clearRequests();
    page->ApplyAll();
    // What the core orders, each read-modify-write as a read and a write
    // that keeps the bits outside its mask.
    std::vector<Op> expect;
    // Holds the value each register should have after each read-modify-write. The map is seeded
    // from the registers set above; any other address starts at 0 through operator[].
    std::map<std::uint32_t, std::uint32_t> held{{932, kOld932}, {976, kOld976}};
    for (const d::RegOp& o : d::applyOps(page->context(DrcPage::kLinear), chip())) {
        if (o.kind == d::RegOp::kList) {
            expect.push_back({'L', o.list.front().address, std::uint32_t(o.list.size())});
        } else if (o.kind == d::RegOp::kWrite) {
            expect.push_back({'W', o.address, o.value});
        } else {
            expect.push_back({'R', o.address, 0});
            // A mask of 0x3FF with value 0xC8 turns 0xABCDEC00 into 0xABCDECC8.
            held[o.address] = (held[o.address] & ~o.mask) | o.value;
            expect.push_back({'W', o.address, held[o.address]});
        }
    }
    // At least 12 operations, and the sequence must open with a 36-entry list starting at register
    // 944.
    ASSERT_GE(expect.size(), 12u);
    EXPECT_EQ(expect[0], (Op{'L', 944, 36}));
    EXPECT_EQ(ops(), expect);
    // Only the low 10 bits of register 976 may change.
    EXPECT_EQ(rig.server.reg(976) & ~0x3FFu, kOld976 & ~0x3FFu);  // the bits beside the strength stay
    // The tables the camera holds are the core's.
    const d::Context& c = page->context(DrcPage::kLinear);
    // Each table is 32 words at a 4-byte stride, at 6400 and at 7296.
    for (int i = 0; i < 32; ++i) EXPECT_EQ(rig.server.reg(6400 + 4 * i), std::uint32_t(c.f.value[i])) << i;
    for (int i = 0; i < 32; ++i) EXPECT_EQ(rig.server.reg(7296 + 4 * i), std::uint32_t(c.pg.value[i])) << i;
    // 1280 x 720 with 6 x 6 blocks.
    EXPECT_EQ(rig.server.reg(928), 0x007700CDu);
    EXPECT_EQ(rig.server.reg(932), 0x03017866u);
}

// A 2 x 2 division is applied and refused with an "error" caption. Text that is not a number stops
// ApplyAll before any request is sent.
TEST_P(DrcTest, BackgroundWindowWithTooFewBlocksTellsTheUser) {
    page->PageOpen(rig.file("e.cfg", ""));
    edit("Edit_DivW")->setText("2");
    edit("Edit_DivH")->setText("2");
    page->ApplyAll();
    ASSERT_FALSE(rig.prompts.messages.empty());
    EXPECT_TRUE(rig.prompts.lastText().startsWith("HDR raw internal error"));
    EXPECT_EQ(rig.prompts.messages.back().caption, "error");
    // Text that is not a number is refused before anything is sent.
    rig.server.clearRequests();
    edit("Edit_ImgW")->setText("wide");
    page->ApplyAll();
    EXPECT_TRUE(ops().empty());
    EXPECT_TRUE(rig.prompts.lastText().contains("wide"));
}

TEST_P(DrcTest, StandardSlidersFeedTheEnhancedControlsAndApplyAtTheEnd) {
    page->PageOpen(rig.file("e.cfg", ""));
    rig.server.clearRequests();
    auto* bar = page->findChild<QScrollBar*>("ScrollBarFDelta");
    // The scroll positions step one decade every 9: 9 gives 0.0009, 10 gives 0.001, 18 gives
    // 0.009, 19 gives 0.01.
    const int cases[][2] = {{9, 9}, {10, 10}, {18, 18}, {19, 19}, {27, 27}, {28, 28}};
    const char* texts[] = {"0.0009", "0.001", "0.009", "0.01", "0.09", "0.1"};
    for (int i = 0; i < 6; ++i) {
        bar->setValue(cases[i][0]);
        EXPECT_EQ(edit("Edit_FDelta")->text(), texts[i]);
        EXPECT_EQ(edit("EditVirtualFDelta")->text(), texts[i]);
    }
    EXPECT_TRUE(ops().empty());  // the drag itself sends nothing
    // The virtual strength scroll bar mirrors its value into the real strength scroll bar.
    page->findChild<QScrollBar*>("ScrollBarVirtualStrength")->setValue(200);
    EXPECT_EQ(page->findChild<QScrollBar*>("ScrollBarStrength")->value(), 200);
    // triggerAction acts as the user's step, unlike setValue, so this time Apply sends. The
    // strength of 200 set earlier lands in the low 10 bits of register 976.
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_FALSE(ops().empty());
    EXPECT_EQ(rig.server.reg(976) & 0x3FF, 200u);
}

TEST_P(DrcTest, InitThenRestoreLeavesTheCameraAsItWas) {
    page->PageOpen(rig.file("e.cfg", ""));
    const bool contrast = chip() == Chip::QV5310;
    // The four bytes {1, 0, 0, 0} store the 32-bit value 1, so each of these switches starts on.
    for (std::uint32_t code : {codes().setAdjustEnable, AE_IOC_SET_AUTO_CONTRAST, AE_IOC_SET_AUTO_DRC})
        rig.server.setValue(code, {1, 0, 0, 0});
    rig.server.clearRequests();
    page->findChild<QPushButton*>("ButtonInit")->click();
    EXPECT_TRUE(page->IsInInitMode());
    // Init must clear the switches in this order, and the auto contrast switch only on the QV5310.
    std::vector<Write> cleared{{codes().setAdjustEnable, 0}};
    if (contrast) cleared.push_back({AE_IOC_SET_AUTO_CONTRAST, 0});
    cleared.push_back({AE_IOC_SET_AUTO_DRC, 0});
    EXPECT_EQ(rig.writes(), cleared);
    EXPECT_FALSE(ops().empty());  // Init applies
    // 12-bit data: only "12bit" stays offered.
    auto* format = page->findChild<RadioGroup*>("RadioGroupDataFormat");
    EXPECT_FALSE(format->button(1)->isEnabled());
    EXPECT_FALSE(format->button(2)->isEnabled());
    page->findChild<QPushButton*>("ButtonRestore")->click();
    EXPECT_FALSE(page->IsInInitMode());
    // Restore must put each switch back to the 1 it held before Init.
    for (std::uint32_t code : {codes().setAdjustEnable, AE_IOC_SET_AUTO_CONTRAST, AE_IOC_SET_AUTO_DRC})
        EXPECT_EQ(rig.server.value32(code), std::optional<std::int32_t>(1)) << std::hex << code;
}

TEST_P(DrcTest, WideDataFromTheCameraSelectsTheWdrContext) {
    // Registers 8 and 12 set to 1 and 2 make the page open at width 20 and select the WDR context.
    rig.server.setReg(8, 1);
    rig.server.setReg(12, 2);
    page->PageOpen(rig.file("w.cfg", "[DRC_WDR]\r\nwdr_strength=99\r\n"));
    EXPECT_EQ(page->width(), 20);
    EXPECT_EQ(page->current(), DrcPage::kWdr);
    EXPECT_EQ(page->context(DrcPage::kWdr).strength, 99);
    // One curve entry per 20-bit code plus two: 1048576 + 2 = 1048578.
    EXPECT_EQ(page->curves().F.size(), std::size_t((1 << 20) + 2));
    // Only the context in use since the page opened is written back.
    const QString out = rig.file("out.cfg", "");
    page->SaveCfg(out);
    const QByteArray text = SimRig::read(out);
    EXPECT_TRUE(text.contains("[DRC_WDR]"));
    EXPECT_FALSE(text.contains("[DRC]"));
}

// The key names depend on the chip: wdr_qcoef1 is written only for the QV5310 and
// wdr_max_gain_ratio only for the QV5320.
TEST_P(DrcTest, QCoefficientsAreWrittenUnderTheNamesStoredFilesUse) {
    page->PageOpen(rig.file("q.cfg", ""));
    const QString out = rig.file("out.cfg", "");
    page->SaveCfg(out);
    const QByteArray text = SimRig::read(out);
    EXPECT_EQ(text.contains("wdr_qcoef1=2364"), chip() == Chip::QV5310);
    EXPECT_FALSE(text.contains("wdr_qcoeff1"));
    EXPECT_EQ(text.contains("wdr_max_gain_ratio=48"), chip() == Chip::QV5320);
}

// Each chip id gets its own test name, so a failure shows which chip it came from.
INSTANTIATE_TEST_SUITE_P(Chips, DrcTest, ::testing::Values(0x5330u, 0x5320u),
                         [](const auto& info) { return info.param == 0x5320u ? "QV5320" : "QV5310"; });

}  // namespace
}  // namespace qv::pages
