// The page kit on a small page of its own against the simulated camera: bound
// controls fill without sending and commit by their route, the radio group's
// index, the Init procedure's states, and the key tables.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "pages/common/cfgio.h"
#include "pages/pagekit.h"
#include "pages/propertypagebase.h"
#include "pages/radiogroup.h"
#include "pages/scrolleditpair.h"
#include "pages/tests/simrig.h"

namespace qv::pages {
namespace {

using test::SimRig;
using test::Write;

// The ioctl codes the four bindings send; the tests compare the camera's writes against them.
constexpr uint32_t kLevelCode = 0x40047001, kModeCode = 0x40047002, kOnCode = 0x40047003, kFlagCode = 0x40047004;

struct KitModel {
    int32_t level = 3, mode = 0, on = 0;
    uint32_t flag = 0;
};
// Section, key, default text and member for each saved value; flag has no row, so files never load
// or save it, and mode's default text "1" replaces the model's 0 when a file lacks the key.
constexpr cfgio::KeyOf<KitModel> kKitKeys[] = {
    {"KIT", "level", "3", &KitModel::level}, {"KIT", "mode", "1", &KitModel::mode}, {"KIT", "on", "0", &KitModel::on}};

// A page that is nothing but a description.
class KitPage : public TMyIspPropertyPage {
public:
    KitPage() : TMyIspPropertyPage(nullptr) {
        // Buttons go into the procedure group as Init, arrow, Finish, dump; Finish is the widget
        // the procedure enables while Init runs.
        QGroupBox* proc = procedureGroup(this);
        init = addButton(proc, "ButtonInit", "Init");
        addArrow(proc);
        finish = addButton(proc, "ButtonFinish", "Finish");
        addToGroup(proc, dumpCfgButton(proc, "ButtonDumpCfg", "kit.cfg"));
        procedure = std::make_unique<InitProcedure>(init, std::initializer_list<QWidget*>{finish});
        RowGrid rows(this);
        // The bar's range 0..10 clamps an entered 99 to 10.
        bind(rows.slider({"Level", "ScrollBarLevel", "EditLevel", 0, 10, 0}), ref(model.level), {kLevelCode});
        mode = new RadioGroup("Mode", {"A", "B", "C"}, 3, this);
        mode->setObjectName("RadioGroupMode");
        rows.add("Mode", mode);
        bind(mode, ref(model.mode), {kModeCode});
        // IoctlAlways sends this value even while PageOpen fills the controls.
        bind(rows.check("On", "CheckBoxOn", "Enable"), ref(model.on), {kOnCode, Route::IoctlAlways});
        // Keep stores a click in the model without sending it; ApplyAll still sends it.
        bind(rows.check(nullptr, "CheckBoxFlag", "Flag"), ref(model.flag), {kFlagCode, Route::Keep});
        rows.finish();
    }
    void LoadCfg(const QString& p) override { cfgio::loadKeys(p, kKitKeys, model); }
    // TakeControls first copies the controls into the model, so the save writes what the page
    // shows.
    void SaveCfg(const QString& p) override {
        TakeControls();
        cfgio::saveKeys(p, kKitKeys, model);
    }
    void ApplyAll() override {
        TakeControls();
        SendBound();
    }
    bool IsInInitMode() override { return procedure->running(); }

    KitModel model;
    RadioGroup* mode;
    QPushButton *init, *finish;
    std::unique_ptr<InitProcedure> procedure;
};

class PageKitTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.ready());
        page.device = rig.dev.get();
    }
    SimRig rig{0x5330};
    KitPage page;
};

// level=0x7 parses as 7, mode takes its default 1, and only the always-routed check box is sent.
TEST_F(PageKitTest, PageOpenFillsQuietlyExceptWhatIsSentAlways) {
    page.PageOpen(rig.file("k.cfg", "[KIT]\nlevel=0x7\non=1\n"));
    EXPECT_EQ(page.findChild<QLineEdit*>("EditLevel")->text(), "7");
    EXPECT_EQ(page.mode->itemIndex(), 1);  // the default text "1"
    EXPECT_TRUE(page.findChild<QCheckBox*>("CheckBoxOn")->isChecked());
    EXPECT_EQ(rig.writes(), (std::vector<Write>{{kOnCode, 1}}));
    EXPECT_TRUE(page.sendEnabled);
}

TEST_F(PageKitTest, CommitsStoreAndSendByTheirRouteAndApplyAllSendsInBindingOrder) {
    page.PageOpen(rig.file("k.cfg", ""));
    page.mode->button(2)->click();
    page.findChild<QCheckBox*>("CheckBoxFlag")->click();  // kept only
    auto* level = page.findChild<QLineEdit*>("EditLevel");
    level->setText("99");
    QTest::keyClick(level, Qt::Key_Return);
    EXPECT_EQ(rig.writes(), (std::vector<Write>{{kModeCode, 2}, {kLevelCode, 10}}));
    EXPECT_EQ(page.model.flag, 1u);
    rig.server.clearRequests();
    // ApplyAll sends in binding order, level before mode, whatever order the commits came in.
    page.ApplyAll();
    EXPECT_EQ(rig.writes(), (std::vector<Write>{{kLevelCode, 10}, {kModeCode, 2}, {kOnCode, 0}, {kFlagCode, 1}}));
}

TEST_F(PageKitTest, SendPauseSilencesAndRestores) {
    page.PageOpen(rig.file("k.cfg", ""));
    {
        // SendPause turns sending off for its scope and back on when it is destroyed.
        SendPause quiet(page);
        page.mode->setItemIndex(0);
        EXPECT_FALSE(page.sendEnabled);
    }
    EXPECT_TRUE(page.sendEnabled);
    EXPECT_EQ(page.model.mode, 0);  // stored, not sent
    EXPECT_TRUE(rig.server.requests().empty());
}

TEST_F(PageKitTest, InitProcedureSwitchesTheButtonsAndTheMainWindowsUploadControls) {
    std::vector<bool> hook;
    // The hook hears false when Init starts and true when it ends; it is cleared at the end so
    // later tests don't call into this test's vector.
    setUploadControlsHook([&](bool on) { hook.push_back(on); });
    EXPECT_FALSE(page.finish->isEnabled());
    page.procedure->enter();
    EXPECT_TRUE(page.IsInInitMode());
    EXPECT_TRUE(page.finish->isEnabled());
    page.procedure->leave();
    EXPECT_FALSE(page.IsInInitMode());
    EXPECT_EQ(hook, (std::vector<bool>{false, true}));
    setUploadControlsHook({});
}

TEST_F(PageKitTest, DumpCfgButtonWritesThePageKeysKeepingTheRest) {
    page.PageOpen(rig.file("k.cfg", "[KIT]\nlevel=4\n"));
    const QString target = rig.file("dump.cfg", "[X]\r\ny=1\r\n");
    rig.prompts.savePaths.push_back(target);
    page.findChild<QPushButton*>("ButtonDumpCfg")->click();
    EXPECT_TRUE(rig.prompts.proposedSavePaths.value(0).endsWith("kit.cfg"));
    // The CRLF file comes back with LF endings; [X] is kept and [KIT] is added with every key,
    // level from the opened file and the others at their defaults.
    EXPECT_EQ(SimRig::read(target), "[X]\ny=1\n\n[KIT]\nlevel=4\nmode=1\non=0\n");
}

TEST(RadioGroup, IndexFollowsClicksAndCodeAndItemsCanBeReplaced) {
    test::app();
    RadioGroup g("Gain Level", {"1X", "2X", "4X"}, 3, nullptr);
    std::vector<int> seen;
    QObject::connect(&g, &RadioGroup::itemIndexChanged, [&](int i) { seen.push_back(i); });
    // Before any selection the index is -1.
    EXPECT_EQ(g.itemIndex(), -1);
    g.setItemIndex(1);
    g.button(2)->click();
    g.setItemIndex(2);  // no change, no signal
    g.setItems({"1X", "2X", "4X", "8X"});  // index 2 stays, quietly
    EXPECT_EQ(g.itemIndex(), 2);
    g.setItems({"1X"});
    EXPECT_EQ(g.itemIndex(), -1);
    g.setItemIndex(0);
    g.setItemIndex(-1);
    EXPECT_FALSE(g.button(0)->isChecked());
    // Signals: 1 from code, 2 from the click, none for the repeated 2 or for the longer list that
    // keeps it, -1 when a one-item list drops index 2, then 0 and -1.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, -1, 0, -1}));
}

TEST(CfgIo, ACoresSectionLoadsThroughAReaderAndSavesInOneGo) {
    test::app();
    QTemporaryDir dir;
    const QString path = dir.filePath("c.cfg");
    ASSERT_TRUE(cfgio::saveSection(path, "GAMMA", {{"mode", "2"}, {"list", "1,2,3"}}));
    const std::string mode = cfgio::loadSection(path, "GAMMA", [](const cfg::KeyReader& read) {
        // A missing key returns its default, so the reader gives "2/d".
        return read("mode", "0") + "/" + read("missing", "d");
    });
    EXPECT_EQ(mode, "2/d");
    // A key containing '=' fails the save of the whole section, so even ok=1 is not written.
    EXPECT_FALSE(cfgio::saveSection(path, "GAMMA", {{"ok", "1"}, {"bad=key", "1"}}));
    EXPECT_FALSE(SimRig::read(path).contains("ok=1"));  // none of them
}

}  // namespace
}  // namespace qv::pages
