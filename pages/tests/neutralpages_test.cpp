// The QV5320 pages that tune one stage in the neutral state (colour
// interpolation, contrast enhancement) against the simulated camera: their
// keys, the block a commit sends, and Init / Finish around tuning.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "link/codes.h"
#include "pages/qv5320/qv5320_colorinterpolation.h"
#include "pages/qv5320/qv5320_contrastenhancement.h"
#include "pages/tests/simrig.h"

namespace qv::pages {
namespace {

using test::SimRig;

QStringList trace(const SimRig& rig) { return test::trace(rig, kQV5320Codes); }

// Ten register writes that both pages' Init sends after turning the stage switches off; kept as
// one list so each Init trace below can append it where it falls.
const QStringList kNeutralMatrices = {
    "reg 0x438=0x100", "reg 0x43c=0x0",        "reg 0x440=0x100",     "reg 0x444=0x0",       "reg 0x448=0x100",
    "reg 0x44c=0x96004c", "reg 0x450=0xfd4001e", "reg 0x454=0x800fac", "reg 0x458=0xf940080", "reg 0x45c=0xfec"};

// Each test builds this fixture fresh, with a simulated 0x5320 camera and the page under test, so
// requests and page state never carry over between tests.
template <class Page>
class NeutralPageTest : public ::testing::Test {
protected:
    // A rig that fails to start stops the test here; the page gets the rig's device before any
    // PageOpen, so commits have a camera to go to.
    void SetUp() override {
        ASSERT_TRUE(rig.ready());
        page.device = rig.dev.get();
    }
    // The template keyword is required because page's type depends on the template parameter Page.
    QLineEdit* edit(const char* name) { return page.template findChild<QLineEdit*>(name); }
    // Return is what commits the edit here, as a user would.
    void enter(const char* name, const char* text) {
        edit(name)->setText(text);
        QTest::keyClick(edit(name), Qt::Key_Return);
    }
    QPushButton* button(const char* name) { return page.template findChild<QPushButton*>(name); }

    // Register 8, 12 and the switches all on, so that Init's changes show.
    void switchAllOn() {
        rig.dev->WriteReg(reg::kControl, 0xFFFFFFFF);
        rig.dev->WriteReg(reg::kOutputPath, 0x1000);
        for (std::uint32_t set :
             {kQV5320Codes.setAdjustEnable, AE_IOC_SET_AUTO_DRC, kQV5320Codes.setFunc48, ISP_IOC_SET_FUNC44}) {
            // Each switch is set to 1 through its 4-byte setter, the value Finish is later
            // expected to restore.
            const std::int32_t on = 1;
            rig.dev->IoctlWrite(set, &on, 4);
        }
    }

    SimRig rig{0x5320};
    Page page;
};
using ColorInterpolationTest = NeutralPageTest<TfrmQV5320ColorInterpolation>;
using ContrastEnhancementTest = NeutralPageTest<TfrmQV5320ContrastEnhacement>;

// A file without a [CI] section leaves the defaults in place; opening sends nothing, and Finish
// stays disabled until Init.
TEST_F(ColorInterpolationTest, OpensWithDefaultsSendsNothingAndACommitSendsTheBlock) {
    page.PageOpen(rig.file("none.cfg", "[USER]\nbrightness=1\n"));
    EXPECT_EQ(edit("EditEdgeDth")->text(), "64");
    EXPECT_EQ(edit("EditFreqTh")->text(), "0");
    EXPECT_EQ(edit("EditFreqBlend")->text(), "8");
    EXPECT_TRUE(rig.server.requests().empty());
    EXPECT_EQ(page.pageName, "Color Interpolation");
    EXPECT_FALSE(button("ButtonFinish")->isEnabled());

    page.PageOpen(rig.file("ci.cfg", "[CI]\nedge_dth=0x100\nfreq_th=1000\nfreq_blend=3\n"));
    EXPECT_TRUE(rig.server.requests().empty());
    enter("EditFreqBlend", "99");  // the bar's range limits it
    EXPECT_EQ(edit("EditFreqBlend")->text(), "16");
    // The commit sends one ioctl carrying the whole block, with the file's thresholds and the
    // clamped blend, not just the edited field.
    EXPECT_EQ(trace(rig), QStringList{"40046814:0001e8031000"});
}

TEST_F(ColorInterpolationTest, InitNeutralisesReadsTheCameraAndFinishRestores) {
    switchAllOn();
    // The six bytes read back as three little-endian 16-bit fields: 0x34, 0x12 gives 0x1234 =
    // 4660, then 7 and 2, as the edits show below.
    rig.server.setValue(ISP_IOC_GET_CI_PARAM, {0x34, 0x12, 7, 0, 2, 0});
    page.PageOpen(rig.file("e.cfg", ""));
    rig.server.clearRequests();

    button("ButtonInit")->click();
    // Init reads register 8 and writes it back with bit 30 cleared (0xffffffff & ~0x40000000 =
    // 0xbfffffff), turns the switches off, writes the neutral matrices, and only then reads the
    // camera's block into the page.
    EXPECT_EQ(trace(rig), QStringList({"reg? 0x8", "reg 0x8=0xbfffffff", "4004683c=0", "80046d41?", "40046d41=0",
                                       "80046519?", "40046519=0", "8004770c?", "4004770c=0"}) +
                              kNeutralMatrices + QStringList{"80046814?"});
    EXPECT_TRUE(page.IsInInitMode());
    EXPECT_EQ(edit("EditEdgeDth")->text(), "4660");
    EXPECT_EQ(edit("EditFreqTh")->text(), "7");
    EXPECT_EQ(edit("EditFreqBlend")->text(), "2");

    // "Dump Cfg" writes what the camera had; the configuration file gets nothing.
    const QString cfg = rig.file("cam.cfg", "[CI]\nedge_dth=1\n");
    // While Init runs, SaveCfg leaves the configuration file as it was.
    page.SaveCfg(cfg);
    EXPECT_EQ(SimRig::read(cfg), "[CI]\nedge_dth=1\n");
    // The queued path answers the save dialog; the page writes to that name with .txt added.
    rig.prompts.savePaths.push_back(rig.dir.filePath("CI"));
    button("ButtonSaveCfg")->click();
    EXPECT_EQ(SimRig::read(rig.dir.filePath("CI.txt")), "[CI]\nedge_dth=4660\nfreq_th=7\nfreq_blend=2\n");

    rig.server.clearRequests();
    button("ButtonFinish")->click();
    // Finish puts register 8 back to the value read before Init and sets each switch to 1, in the
    // order Init turned them off.
    EXPECT_EQ(trace(rig), QStringList({"reg 0x8=0xffffffff", "4004683c=1", "40046d41=1", "40046519=1", "4004770c=1"}));
    EXPECT_FALSE(page.IsInInitMode());
    EXPECT_TRUE(button("ButtonInit")->isEnabled());
}

TEST_F(ColorInterpolationTest, SetInitModeRunsInitThenSendsAndNothingWithoutAConnection) {
    page.PageOpen(rig.file("e.cfg", ""));
    // Through SetInitMode the last request is a write of the whole block.
    page.SetInitMode(true);
    const QStringList t = trace(rig);
    ASSERT_FALSE(t.isEmpty());
    EXPECT_EQ(t.back(), "40046814:400000000800");  // the simulated camera's power-on values
    page.SetInitMode(false);
    EXPECT_FALSE(page.IsInInitMode());

    // Without a connection SetInitMode does not enter Init mode, and a later commit sends nothing.
    rig.session.disconnect();
    rig.server.clearRequests();
    page.SetInitMode(true);
    EXPECT_FALSE(page.IsInInitMode());
    enter("EditEdgeDth", "5");
    EXPECT_TRUE(rig.server.requests().empty());
}

TEST_F(ContrastEnhancementTest, DefaultsBlockAndAFileValueTheBarClampsTravelsUntilMoved) {
    page.PageOpen(rig.file("none.cfg", ""));
    EXPECT_TRUE(rig.server.requests().empty());
    EXPECT_EQ(page.pageName, "Contrast Enhancement");
    enter("EditBlendRato", "239");
    EXPECT_EQ(trace(rig), QStringList{"40046810:10000000050000000900000003000000ef0000000300000014000000"});

    // ce_bghno_0=0 lies below the bar's range, so the edit shows 1, but the model keeps 0: the
    // next block and the save below still carry 0, and the strength 1023 as well.
    page.PageOpen(rig.file("ce.cfg", "[CE]\nce_bghno_0=0\nce_strength=1023\n"));
    EXPECT_EQ(edit("EditBlkHNum0")->text(), "1");
    rig.server.clearRequests();
    enter("EditThreshold", "7");
    EXPECT_EQ(trace(rig), QStringList{"40046810:00000000050000000900000003000000ef00000007000000ff030000"});

    // SaveCfg keeps the section's other keys and adds the page's after them; the comparison
    // ignores carriage returns.
    const QString out = rig.file("out.cfg", "[CE]\nkeep=1\n");
    page.SaveCfg(out);
    EXPECT_EQ(SimRig::read(out).replace("\r", ""), "[CE]\nkeep=1\nce_bghno_0=0\nce_bgvno_0=9\nce_bghno_1=5\nce_bgvno_1=3\nce_blend=239\n"
                                 "ce_strength=1023\nce_th=7\n");
}

TEST_F(ContrastEnhancementTest, InitNeutralisesAndFinishRestoresRegistersAndSwitches) {
    switchAllOn();
    page.PageOpen(rig.file("e.cfg", ""));
    rig.server.clearRequests();
    // This Init also reads register 12 and sets 0x40000 in it (0x1000 | 0x40000 = 0x41000), turns
    // off a switch colour interpolation leaves alone, and ends by sending its block rather than
    // reading one.
    page.SetInitMode(true);
    EXPECT_EQ(trace(rig), QStringList({"reg? 0x8", "reg 0x8=0xbfffffff", "reg? 0xc", "reg 0xc=0x41000", "80046d41?",
                                       "40046d41=0", "80046519?", "40046519=0", "8004770c?", "4004770c=0", "80046d44?",
                                       "40046d44=0"}) +
                              kNeutralMatrices +
                              QStringList{"40046810:10000000050000000900000003000000ef0000000300000014000000"});
    EXPECT_TRUE(page.IsInInitMode());
    rig.server.clearRequests();
    // Leaving Init puts register 8 and register 12 (0x1000) back and each switch to 1, then
    // enables Init and disables Finish.
    page.SetInitMode(false);
    EXPECT_EQ(trace(rig), QStringList({"reg 0x8=0xffffffff", "reg 0xc=0x1000", "40046d41=1", "40046519=1",
                                       "4004770c=1", "40046d44=1"}));
    EXPECT_TRUE(button("ButtonInit")->isEnabled());
    EXPECT_FALSE(button("ButtonFinish")->isEnabled());
}

}  // namespace
}  // namespace qv::pages
