// The tuning window's life cycle with recording pages: creation, PageOpen in
// slot order, connected-only pages, refused selection changes, close/show.
#include <gtest/gtest.h>

#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "pages/blankpage.h"
#include "pages/propertypageqv5310.h"
#include "pages/propertypageqv5320.h"
#include "pages/tests/qtapp.h"

namespace qv::pages {
namespace {

// Shared by every recording page and cleared in SetUp. The order of its entries is what the tests
// compare, so each hook appends exactly one entry.
QStringList gLog;

// A page that records each lifecycle call in gLog instead of talking to a camera. Its two tabs,
// "Basic" and "Enhanced", let a slot's hidden-tab setting be checked.
class RecordingPage : public TMyIspPropertyPage {
public:
    RecordingPage(const QString& name, QWidget* parent) : TMyIspPropertyPage(parent) {
        pageName = name;
        gLog << "create:" + name;
        auto* tabs = new QTabWidget(this);
        tabs->addTab(new QWidget, "Basic");
        tabs->addTab(new QWidget, "Enhanced");
        (new QVBoxLayout(this))->addWidget(tabs);
    }
    // Records the path and whether a device was set at open time ("dev" or "nodev"). This shows
    // which window calls hand the device to the pages.
    void PageOpen(const QString& path) override {
        gLog << QString("open:%1:%2:%3").arg(pageName, path, device ? "dev" : "nodev");
        ++opens;
    }
    void LoadCfg(const QString& path) override { gLog << "load:" + pageName; }
    void SaveCfg(const QString& path) override { gLog << "save:" + pageName + ":" + path; }
    void ApplyAll() override {}
    // Runs the base hide, then reports refusal when refuseHide is set. The window uses that answer
    // to decide whether a tree selection change may proceed.
    bool PageHide() override {
        gLog << "hide:" + pageName;
        TMyIspPropertyPage::PageHide();
        return !refuseHide;
    }
    void PageShow() override {
        gLog << "show:" + pageName;
        TMyIspPropertyPage::PageShow();
    }
    bool IsInInitMode() override { return initMode; }
    void SetInitMode(bool enter) override { initMode = enter; }

    bool refuseHide = false;
    bool initMode = false;
    int opens = 0;
};

// The name is a template argument, so each slot gets its own page type from the same recording
// class. The constexpr arrays below have the linkage this requires.
template <const char* Name>
class Named : public RecordingPage {
public:
    explicit Named(QWidget* parent) : RecordingPage(Name, parent) {}
};
constexpr char kTop[] = "Top";
constexpr char kOb[] = "OB";
constexpr char kAe[] = "AE";

// The three slots are: Top, which is plain; OB, which is created only when the connected probe
// says true at creation; and AE, whose "Enhanced" tab is hidden.
std::vector<PageSlot> table() {
    return {pageSlot<Named<kTop>>(), pageSlot<Named<kOb>>({}, /*onlyWhenConnected=*/true),
            pageSlot<Named<kAe>>("Enhanced")};
}

class TuningWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        gLog.clear();
    }
    // A device object only for identity: the recording pages never call it.
    TMyInputDev* fakeDevice() { return reinterpret_cast<TMyInputDev*>(&deviceStandIn); }
    int deviceStandIn = 0;
};

// The first show creates all three pages before opening any of them. It then opens each in slot
// order with the device and the given path, and shows only the first page. The title changes from
// "Config" to that page's name.
TEST_F(TuningWindowTest, FirstShowCreatesAllPagesThenOpensThemInSlotOrder) {
    TuningWindow w(table());
    w.setDevice(fakeDevice());
    w.setConnectedProbe([] { return true; });
    w.setCfgPathProvider([] { return QString("/x/current.cfg"); });
    EXPECT_FALSE(w.created());
    EXPECT_EQ(w.windowTitle(), "Config");

    ASSERT_TRUE(w.ShowTuningWindow("/x/current.cfg"));
    EXPECT_TRUE(w.created());
    EXPECT_EQ(gLog, (QStringList{"create:Top", "create:OB", "create:AE", "open:Top:/x/current.cfg:dev",
                                 "open:OB:/x/current.cfg:dev", "open:AE:/x/current.cfg:dev", "show:Top"}));
    ASSERT_EQ(w.tree()->topLevelItemCount(), 3);
    EXPECT_EQ(w.tree()->topLevelItem(1)->text(0), "OB");
    EXPECT_EQ(w.name(2), "AE");
    EXPECT_EQ(w.currentIndex(), 0);
    EXPECT_EQ(w.windowTitle(), "Top");
    EXPECT_TRUE(w.page(0)->isVisible());
    // Every page, and the blank page too, sits in the panel named "PanelPropPage".
    EXPECT_EQ(w.page(0)->parentWidget()->objectName(), "PanelPropPage");
    EXPECT_EQ(w.blankPage()->parentWidget(), w.page(0)->parentWidget());

    // The tab sheet the table hides is gone; the other stays.
    auto* tabs = w.page(2)->findChild<QTabWidget*>();
    // The slot's "Enhanced" argument hides AE's second tab. The first tab stays visible.
    EXPECT_TRUE(tabs->isTabVisible(0));
    EXPECT_FALSE(tabs->isTabVisible(1));
}

// The probe is false when pages are created, so OB is skipped entirely. The tree holds two items,
// AE moves to index 1, and index 2 has no page.
TEST_F(TuningWindowTest, ConnectedOnlyPageIsLeftOutWhenNotConnectedAtCreation) {
    bool connected = false;
    TuningWindow w(table());
    w.setConnectedProbe([&] { return connected; });
    w.ShowTuningWindow("a.cfg");
    EXPECT_EQ(w.tree()->topLevelItemCount(), 2);
    EXPECT_EQ(w.name(1), "AE");  // the following page moved up one slot
    EXPECT_EQ(w.page(2), nullptr);

    // Connecting later adds nothing: pages are created once.
    connected = true;
    // Hiding and showing again does not re-run creation, even though the probe now says true. Only
    // the two original create entries exist.
    w.close();
    w.ShowTuningWindow("a.cfg");
    EXPECT_EQ(w.tree()->topLevelItemCount(), 2);
    EXPECT_EQ(gLog.filter("create:").size(), 2);
}

// When the current page refuses to hide, selecting item 2 only calls hide on Top. The tree goes
// back to item 0, AE is never shown, and Top stays visible.
TEST_F(TuningWindowTest, RefusedPageHideKeepsSelectionAndPage) {
    TuningWindow w(table());
    w.setConnectedProbe([] { return true; });
    w.ShowTuningWindow("a.cfg");
    auto* top = static_cast<RecordingPage*>(w.page(0));
    top->refuseHide = true;
    gLog.clear();
    w.tree()->setCurrentItem(w.tree()->topLevelItem(2));
    EXPECT_EQ(gLog, QStringList{"hide:Top"});
    EXPECT_EQ(w.tree()->currentItem(), w.tree()->topLevelItem(0));
    EXPECT_EQ(w.currentIndex(), 0);
    EXPECT_EQ(w.windowTitle(), "Top");
    EXPECT_TRUE(top->isVisible());

    // With the refusal lifted, the same selection hides Top, then shows AE, and moves the index
    // and title to AE.
    top->refuseHide = false;
    gLog.clear();
    w.tree()->setCurrentItem(w.tree()->topLevelItem(2));
    EXPECT_EQ(gLog, (QStringList{"hide:Top", "show:AE"}));
    EXPECT_EQ(w.currentIndex(), 2);
    EXPECT_EQ(w.windowTitle(), "AE");
    EXPECT_FALSE(top->isVisible());
    EXPECT_TRUE(w.page(2)->isVisible());
}

// close() returns false and only hides the window, calling no page hook. The next show reuses the
// current page, OB, calling just its PageShow. Its open count stays 1.
TEST_F(TuningWindowTest, CloseOnlyHidesAndTheNextShowKeepsPageAndState) {
    TuningWindow w(table());
    w.setConnectedProbe([] { return true; });
    w.ShowTuningWindow("a.cfg");
    w.tree()->setCurrentItem(w.tree()->topLevelItem(1));
    auto* ob = static_cast<RecordingPage*>(w.page(1));
    gLog.clear();
    EXPECT_FALSE(w.close());  // refused: the window hides instead
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(gLog.isEmpty());

    ASSERT_TRUE(w.ShowTuningWindow("a.cfg"));
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(gLog, QStringList{"show:OB"});  // no second creation, no second PageOpen
    EXPECT_EQ(w.currentPage(), ob);
    EXPECT_EQ(ob->opens, 1);
    EXPECT_EQ(w.windowTitle(), "OB");
}

TEST_F(TuningWindowTest, DeviceOperationsReachThePages) {
    TuningWindow w(table());
    w.setConnectedProbe([] { return true; });
    // Before the first show there are no pages: nothing is saved or loaded.
    EXPECT_TRUE(w.SaveCfgFromPages("s.cfg"));
    EXPECT_TRUE(w.LoadCfgToPages("l.cfg"));
    EXPECT_FALSE(w.IsInInitMode());
    w.SetInitMode(true);
    EXPECT_TRUE(gLog.isEmpty());

    w.ShowTuningWindow("a.cfg");
    gLog.clear();
    EXPECT_TRUE(w.SaveCfgFromPages("s.cfg"));
    EXPECT_EQ(gLog, (QStringList{"save:Top:s.cfg", "save:OB:s.cfg", "save:AE:s.cfg"}));
    gLog.clear();
    // Each page gets LoadCfg followed by PageOpen with the new path, page by page in slot order.
    // "nodev" appears because this window was never given a device.
    EXPECT_TRUE(w.LoadCfgToPages("l.cfg"));
    EXPECT_EQ(gLog, (QStringList{"load:Top", "open:Top:l.cfg:nodev", "load:OB", "open:OB:l.cfg:nodev", "load:AE",
                                 "open:AE:l.cfg:nodev"}));

    w.tree()->setCurrentItem(w.tree()->topLevelItem(1));
    // SetInitMode reaches only the current page, OB at index 1, and the window's IsInInitMode
    // reports that page's state. Top is untouched.
    w.SetInitMode(true);
    EXPECT_TRUE(static_cast<RecordingPage*>(w.page(1))->initMode);
    EXPECT_TRUE(w.IsInInitMode());
    EXPECT_FALSE(static_cast<RecordingPage*>(w.page(0))->initMode);

    // EnableTuning switches both the tree and the pages.
    w.EnableTuning(false);
    EXPECT_FALSE(w.tree()->isEnabled());
    EXPECT_FALSE(w.page(1)->isEnabled());
    w.EnableTuning(true);
    EXPECT_TRUE(w.tree()->isEnabled());
    EXPECT_TRUE(w.page(1)->isEnabled());
}

// Both windows are shown with a path that does not exist. They still create and list their pages.
TEST_F(TuningWindowTest, ChipWindowsListTheirPagesInSlotOrder) {
    // Only the pages built so far have entries; both start with "User Setting".
    TFormQv5310Control a;
    a.setConnectedProbe([] { return false; });
    a.ShowTuningWindow("/nonexistent/none.cfg");
    TFormQv5320Control b;
    b.ShowTuningWindow("/nonexistent/none.cfg");
    QStringList na, nb;
    for (int i = 0; i < a.tree()->topLevelItemCount(); ++i) na << a.tree()->topLevelItem(i)->text(0);
    for (int i = 0; i < b.tree()->topLevelItemCount(); ++i) nb << b.tree()->topLevelItem(i)->text(0);
    EXPECT_EQ(na, (QStringList{"User Setting", "Lens Shading", "Auto Exposure", "Auto White Balance", "Dynamic Range",
                               "Gamma", "Color Correction", "Color Mapping", "Chroma Suppression", "Auto Adjustment"}));
    EXPECT_EQ(nb, (QStringList{"User Setting", "ColorOB", "Lens Shading", "Dynamic Range", "Gamma",
                                "Contrast Enhancement", "Color Correction", "Color Mapping", "Chroma Suppression",
                                "Color Interpolation", "Sharpness", "Auto Exposure", "Auto White Balance",
                                "Auto Adjustment"}));
    EXPECT_EQ(a.size(), QSize(780, 636));
    // Every name readable whole: the QV5320 list widens for "Contrast
    // Enhancement", the window with it.
    for (const TuningWindow* w : {static_cast<TuningWindow*>(&a), static_cast<TuningWindow*>(&b)})
        EXPECT_LE(static_cast<const QAbstractItemView*>(w->tree())->sizeHintForColumn(0), w->tree()->viewport()->width())
            << w->tree()->topLevelItemCount() << " names";
    // A page whose controls need more room than the window has is scrolled,
    // never squeezed over itself.
    for (int i = 0; i < b.tree()->topLevelItemCount(); ++i) {
        // Each page is selected in turn. The event loop then runs so layouts settle before the
        // sizes are read.
        b.tree()->setCurrentItem(b.tree()->topLevelItem(i));
        QCoreApplication::processEvents();
        const TMyIspPropertyPage* p = b.currentPage();
        ASSERT_TRUE(p);
        EXPECT_GE(p->width(), p->minimumSizeHint().width()) << p->pageName.toStdString();
        EXPECT_GE(p->height(), p->minimumSizeHint().height()) << p->pageName.toStdString();
    }
}

// The blank page starts with sending off and a fixed 526×479 size. PageOpen only turns sending on,
// hiding never refuses, and init mode is always off.
TEST(BlankPage, OpensWithSendingEnabledAndDoesNothingElse) {
    test::app();
    TPropPageBlank blank;
    EXPECT_FALSE(blank.sendEnabled);
    EXPECT_EQ(blank.size(), QSize(526, 479));
    EXPECT_EQ(blank.pageName, "Unknown Name");
    blank.PageOpen("x.cfg");
    EXPECT_TRUE(blank.sendEnabled);
    EXPECT_TRUE(blank.PageHide());
    EXPECT_FALSE(blank.IsInInitMode());
}

}  // namespace
}  // namespace qv::pages
