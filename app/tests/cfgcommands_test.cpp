// The configuration-file commands of the main window against the simulator:
// "Control", "Load cfg", "Save cfg", "Upload" and the Config Switch, checked
// through the files they leave and the requests the camera received.
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QTimer>
#include <QTreeWidget>

#include "app/cfgcommands.h"
#include "app/startup.h"
#include "app/tests/apptest.h"
#include "cfg/lineends.h"
#include "pages/blankpage.h"
#include "pages/propertypagebase.h"
#include "pages/propertypageqv5310.h"
#include "pages/propertypageqv5320.h"

namespace {

using namespace qvtest;
using qv::app::TFormMain;

// Request codes as the 0x5330 simulator logs them; puts() and commands() pick the fixture's
// requests out of that log by these values.
constexpr std::uint32_t kPutCfg5310 = 0x4004690F, kLoadCfg5310 = 0x40046909;
constexpr std::uint32_t kBrightness5310 = 0x40046940;
constexpr std::uint32_t kGetFrameSize5310 = 0x80046907, kGrabFrame5310 = 0x80046908;

// A file that cannot be opened reads as an empty array, so a missing file fails any comparison
// with non-empty bytes instead of stopping the test.
QByteArray readAll(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
// Truncate matters when a test rewrites a file: a shorter new text must not keep the tail of the
// longer old one.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}
// The simulator takes and reports configuration bytes as std::vector<std::uint8_t>, so expected
// payloads are converted to that form.
std::vector<std::uint8_t> bytesOf(const QByteArray& a) { return {a.begin(), a.end()}; }

// The camera's configuration at connect, with CR LF line ends and a section
// no page owns.
const QByteArray kCameraCfg =
    "[INFO]\r\nISP=ISP610\r\nsensor=simsensor\r\n[USER]\r\nbrightness=100\r\n[AE]\r\nspeed=64\r\n"
    "[VENDOR]\r\nkeep=me\r\n";

// Every test starts with the long-lived windows and the configuration commands installed, the main
// window connected to a 0x5330 simulator holding kCameraCfg, and an empty request log.
class CfgCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(env.startSim(0x5330));
        env.sim->setCfg(bytesOf(kCameraCfg));
        w = env.window();
        windows = qv::app::CreateLongLivedWindows(*w);
        qv::app::InstallCfgCommands(*w);
        // show() raises the connection dialog; this runner presses Connect with the address
        // already in the options.
        w->serverDialogRunner = pressConnect();
        w->show();
        // On failure, the last prompter text is printed, so a connection error shows up in the
        // test output.
        ASSERT_TRUE(waitFor([&] { return w->connected(); })) << env.prompter.lastText().toStdString();
        // Drops the requests made while connecting, so every count a test checks comes only from
        // its own steps.
        env.sim->clearRequests();
    }
    void TearDown() override {
        // Ends the session before the members are destroyed; the null check covers a SetUp that
        // stopped before the window existed.
        if (w) w->BtnStopClick();
    }
    void control() { w->BtnControl->click(); }
    // The 5310 window is the one the fixture's 0x5330 camera uses;
    // ControlOpensTheChipWindowAndEnablesTheSwitch checks that the 5320 window stays hidden.
    qv::pages::TuningWindow* tuning() const { return windows->FormQv5310Control.get(); }
    QLineEdit* edit(const char* name) const { return tuning()->findChild<QLineEdit*>(name); }
    // The Return key press is what commits the value in these tests, so the text is never only
    // set.
    void enter(const char* name, const QString& text) {
        edit(name)->setText(text);
        QTest::keyClick(edit(name), Qt::Key_Return);
    }
    std::vector<qv::sim::Request> puts() const { return env.sim->requests(kPutCfg5310); }
    // What reached the camera apart from the live picture's frame requests.
    std::vector<qv::sim::Request> commands() const {
        std::vector<qv::sim::Request> out;
        for (auto& r : env.sim->requests())
            if (r.code != kGetFrameSize5310 && r.code != kGrabFrame5310) out.push_back(r);
        return out;
    }
    // Button 0 is "Default" and button 1 is "Current", as the switch tests use them.
    void clickSwitch(int index) { w->RadioGroupCfgButtons->button(index)->click(); }
    // "Connect" again to the camera on port, and wait for the live picture.
    void reconnect(std::uint16_t port) {
        // Only the port field is changed; the address stays as the dialog holds it.
        w->serverDialogRunner = [port](qv::app::TdlgSetServer& d) {
            d.edtPort->setText(QString::number(port));
            d.btnOK->click();
            return d.result();
        };
        w->BtnInputModuleClick();
        // Toolbar state 3 is the previewing state, so this waits for the live picture and not only
        // for the connection.
        ASSERT_TRUE(waitFor([&] { return w->toolbarState() == 3; })) << env.prompter.lastText().toStdString();
    }
    // The camera goes away, comes back on the same port with cfg, and the tool connects again.
    void cameraGoneAndBack(const QByteArray& cfg) {
        // The port is read before stop() so that the camera can come back on the same port.
        const std::uint16_t port = env.sim->port();
        env.sim->stop();
        // State 2 is the ended session, with Connect enabled again; the new configuration must be
        // in place before start().
        ASSERT_TRUE(waitFor([&] { return w->toolbarState() == 2; }));
        env.sim->setCfg(bytesOf(cfg));
        ASSERT_TRUE(env.sim->start(port));
        reconnect(port);
    }

    Env env;
    std::unique_ptr<TFormMain> w;
    std::unique_ptr<qv::app::LongLivedWindows> windows;
};

TEST_F(CfgCommandsTest, ControlOpensTheChipWindowAndEnablesTheSwitch) {
    // The Config Switch stays disabled until "Control" has opened a chip window.
    EXPECT_FALSE(w->RadioGroupCfg->isEnabled());
    control();
    EXPECT_TRUE(tuning()->isVisible());
    EXPECT_FALSE(windows->FormQv5320Control->isVisible());
    EXPECT_TRUE(w->RadioGroupCfg->isEnabled());
    EXPECT_EQ(edit("EditBrightness")->text(), "100");  // opened on the current file (auto.cfg)

    // Close only hides; the next "Control" shows the same page with the same values.
    QTreeWidgetItem* ae = tuning()->tree()->findItems("Auto Exposure", Qt::MatchExactly).value(0);
    ASSERT_TRUE(ae);
    const int aeIndex = tuning()->tree()->indexOfTopLevelItem(ae);
    tuning()->tree()->setCurrentItem(ae);
    // Changes the auto exposure page while it is current, so the reopened window must keep both
    // the page and the edit.
    enter("EditAESpeed", "77");
    tuning()->close();
    EXPECT_FALSE(tuning()->isVisible());
    control();
    EXPECT_TRUE(tuning()->isVisible());
    // The reopened window still shows the same tree position and takes the page's name as its
    // title.
    EXPECT_EQ(tuning()->currentIndex(), aeIndex);
    EXPECT_EQ(tuning()->windowTitle(), "Auto Exposure");
    EXPECT_EQ(edit("EditAESpeed")->text(), "77");
}

// The file names ISP618 and the camera's configuration names ISP610, so "Control" refuses it and
// the window is never even created.
TEST_F(CfgCommandsTest, ControlRefusesAFileOfTheOtherChip) {
    const QString other = env.file("other.cfg");
    writeAll(other, "[INFO]\nISP=ISP618\n");
    w->currentCfgPath = other;
    control();
    // The message text is compared character for character.
    EXPECT_TRUE(env.prompter.saw("Config file doest not match!"));
    EXPECT_FALSE(tuning()->isVisible());
    EXPECT_FALSE(tuning()->created());
    EXPECT_FALSE(w->RadioGroupCfg->isEnabled());
}

// A save before "Control" has nothing from the pages to merge, so the target gets the current file
// with its CR LF ends turned into LF.
TEST_F(CfgCommandsTest, SaveBeforeTheWindowWasOpenedWritesACopyWithLfEnds) {
    const QString target = env.file("saved.cfg");
    env.prompter.savePaths.push_back(target);
    w->BtnSaveAs->click();
    EXPECT_EQ(readAll(target), QByteArray::fromStdString(qv::cfg::ToLfLineEnds(kCameraCfg.toStdString())));
    EXPECT_TRUE(env.prompter.messages.empty());  // a new file asks nothing
    // No request reached the camera: saving is local only.
    EXPECT_TRUE(commands().empty());
}

// The edit made in the pages (brightness 200) must end up in a file that already has its own
// sections and keys.
TEST_F(CfgCommandsTest, SaveOntoAnExistingFileAsksAndKeepsItsOtherSections) {
    control();
    enter("EditBrightness", "200");
    const QString target = env.file("mine.cfg");
    const QByteArray before = "[OTHER]\r\nx=1\r\n[USER]\r\nbrightness=5\r\nmine=2\r\n";
    writeAll(target, before);

    env.prompter.savePaths.push_back(target);
    env.prompter.answers.push_back(false);  // Cancel: nothing happens
    w->BtnSaveAs->click();
    EXPECT_TRUE(env.prompter.saw("Are you sure to overwrite?"));
    EXPECT_EQ(env.prompter.messages.back().caption, "Overwrite");
    // After Cancel the file is byte-identical, CR LF ends included.
    EXPECT_EQ(readAll(target), before);

    env.prompter.savePaths.push_back(target);
    env.prompter.answers.push_back(true);
    w->BtnSaveAs->click();
    const QByteArray after = readAll(target);
    EXPECT_FALSE(after.contains('\r'));
    // The file's own [OTHER] section and its mine=2 key survive; only the page's brightness key is
    // replaced, and every line now ends in LF.
    EXPECT_TRUE(after.startsWith("[OTHER]\nx=1\n[USER]\nbrightness=200\nmine=2\n"));
    // The pages add their own sections, such as [AE] from the camera's configuration.
    EXPECT_TRUE(after.contains("speed=64"));
    EXPECT_FALSE(after.contains("[VENDOR]"));  // not a copy of the current file
    // Saving to another file does not make it the current configuration file.
    EXPECT_EQ(w->currentCfgPath, env.file("auto.cfg"));
}

TEST_F(CfgCommandsTest, LoadOfAnotherChipsFileChangesNothing) {
    control();
    env.sim->clearRequests();  // what opening the pages reads (the dynamic range page reads the data width)
    const QString before = w->currentCfgPath;
    const QString other = env.file("qv5320.cfg");
    // Marked ISP618 while the camera is ISP610, so the load is refused before anything is read
    // into the pages.
    writeAll(other, "[INFO]\nISP=ISP618\n[USER]\nbrightness=7\n");
    env.prompter.openPaths.push_back(other);
    w->BtnSetIni->click();
    EXPECT_TRUE(env.prompter.saw("Config file doest not match!"));
    EXPECT_EQ(env.prompter.messages.back().caption, "Error");
    EXPECT_EQ(w->currentCfgPath, before);
    EXPECT_EQ(edit("EditBrightness")->text(), "100");
    EXPECT_TRUE(commands().empty());
}

// A matching file becomes the current file, fills the pages and is sent to the camera as it is on
// disk.
TEST_F(CfgCommandsTest, LoadFillsThePagesAndUploadsTheFile) {
    control();
    const QString mine = env.file("mine.cfg");
    const QByteArray text = "[INFO]\nISP=ISP610\n[USER]\nbrightness=33\n";
    writeAll(mine, text);
    env.prompter.openPaths.push_back(mine);
    w->BtnSetIni->click();
    EXPECT_EQ(w->currentCfgPath, mine);
    EXPECT_EQ(w->InfoStr(qv::app::RowConfigFile), "mine.cfg");
    EXPECT_EQ(edit("EditBrightness")->text(), "33");
    ASSERT_EQ(puts().size(), 1u);
    // The payload is exactly the file's bytes, LF ends included, followed by a single load
    // request.
    EXPECT_EQ(puts()[0].payload, bytesOf(text));
    EXPECT_EQ(env.sim->requests(kLoadCfg5310).size(), 1u);
    EXPECT_TRUE(env.sim->requests(kBrightness5310).empty());  // loading sends no page values
}

// Upload first writes the pages into the current file (LF ends) and then sends that file's exact
// bytes.
TEST_F(CfgCommandsTest, UploadSavesThePagesIntoTheCurrentFileAndReportsAFailure) {
    control();
    enter("EditBrightness", "150");
    env.sim->clearRequests();
    w->BtnUpload->click();
    const QByteArray cur = readAll(w->currentCfgPath);
    EXPECT_TRUE(cur.contains("brightness=150\n"));
    EXPECT_FALSE(cur.contains('\r'));
    ASSERT_EQ(puts().size(), 1u);
    EXPECT_EQ(puts()[0].payload, bytesOf(cur));
    EXPECT_TRUE(env.prompter.messages.empty());

    // Makes the next put request fail, so the second Upload must report it.
    env.sim->failCode(kPutCfg5310);
    w->BtnUpload->click();
    EXPECT_TRUE(env.prompter.saw("Fail to upload CFG !"));
    EXPECT_EQ(env.prompter.messages.back().caption, "Error!");
    // The failure message has no icon and uses the caption "Error!", unlike the "Error" of the
    // refused load.
    EXPECT_EQ(env.prompter.messages.back().icon, qv::gui::Icon::None);
}

// Going to "Default" saves the edits to current.tmp and sends the camera's own default.tmp; going
// back to "Current" sends current.tmp again.
TEST_F(CfgCommandsTest, ConfigSwitchComparesDefaultWithTheKeptEdits) {
    control();
    enter("EditBrightness", "200");
    env.sim->clearRequests();

    clickSwitch(0);  // "Default"
    const QByteArray current = readAll(env.file("current.tmp"));
    EXPECT_TRUE(current.contains("brightness=200\n"));
    EXPECT_FALSE(current.contains('\r'));
    const QByteArray def = readAll(env.file("default.tmp"));
    ASSERT_EQ(puts().size(), 1u);
    EXPECT_EQ(puts()[0].payload, bytesOf(def));  // the camera's own configuration goes back
    // The put is followed by a load request as the last command, so the camera applies what it was
    // sent.
    EXPECT_EQ(commands().back().code, kLoadCfg5310);
    // The pages show the default value 100 and, like "Load cfg" and "Upload", are locked while
    // "Default" is selected.
    EXPECT_EQ(edit("EditBrightness")->text(), "100");
    EXPECT_FALSE(tuning()->tree()->isEnabled());
    EXPECT_FALSE(tuning()->currentPage()->isEnabled());
    EXPECT_FALSE(w->BtnSetIni->isEnabled());
    EXPECT_FALSE(w->BtnUpload->isEnabled());

    env.sim->clearRequests();
    // Clicking the position already selected sends nothing to the camera.
    clickSwitch(0);  // the position already selected: nothing
    EXPECT_TRUE(commands().empty());

    clickSwitch(1);  // "Current"
    ASSERT_EQ(puts().size(), 1u);
    EXPECT_EQ(puts()[0].payload, bytesOf(current));
    EXPECT_EQ(edit("EditBrightness")->text(), "200");
    EXPECT_TRUE(tuning()->tree()->isEnabled());
    EXPECT_TRUE(tuning()->currentPage()->isEnabled());
    EXPECT_TRUE(w->BtnSetIni->isEnabled());
    EXPECT_TRUE(w->BtnUpload->isEnabled());
    // The window's record of the switch follows the click.
    EXPECT_EQ(w->cfgSwitchPosition, 1);
}

// An edit that was never uploaded (brightness 200) is dropped at reconnect: the pages reload from
// the camera's new configuration (150), and Upload sends that.
TEST_F(CfgCommandsTest, ReconnectReloadsThePagesSoUploadSendsTheNewValues) {
    control();
    enter("EditBrightness", "200");  // an edit of the earlier session, never uploaded
    QByteArray fresh = kCameraCfg;
    fresh.replace("brightness=100", "brightness=150");
    cameraGoneAndBack(fresh);
    EXPECT_EQ(edit("EditBrightness")->text(), "150");
    env.sim->clearRequests();
    w->BtnUpload->click();
    ASSERT_EQ(puts().size(), 1u);
    // Converted to QByteArray so that contains() works and a failure prints the text.
    const QByteArray sent(reinterpret_cast<const char*>(puts()[0].payload.data()), int(puts()[0].payload.size()));
    EXPECT_TRUE(sent.contains("brightness=150\n")) << sent.toStdString();
}

// Whatever the switch showed before, a new connection puts it back on "Current" and unlocks the
// pages and the commands.
TEST_F(CfgCommandsTest, AfterAConnectTheSwitchReadsCurrentAndTheToolActsOnIt) {
    control();
    clickSwitch(0);  // "Default": pages read-only, no "Load cfg" nor "Upload"
    w->BtnStopClick();
    reconnect(env.sim->port());
    EXPECT_TRUE(w->RadioGroupCfgButtons->button(1)->isChecked());
    EXPECT_EQ(w->cfgSwitchPosition, 1);
    EXPECT_TRUE(w->BtnUpload->isEnabled());
    EXPECT_TRUE(w->BtnSetIni->isEnabled());
    EXPECT_TRUE(w->RadioGroupCfg->isEnabled());
    EXPECT_TRUE(tuning()->tree()->isEnabled());
    EXPECT_TRUE(tuning()->currentPage()->isEnabled());
}

// The 0x5320 camera makes deviceKind 1, and the 5310 window is hidden and disabled.
TEST_F(CfgCommandsTest, ConnectingToTheOtherChipHidesTheOldWindowAndItStopsPolling) {
    control();
    // auto exposure polls the camera
    tuning()->tree()->setCurrentItem(tuning()->tree()->findItems("Auto Exposure", Qt::MatchExactly).value(0));
    auto* poll = tuning()->currentPage()->findChild<QTimer*>("Timer1");
    ASSERT_TRUE(poll);
    qv::sim::Options o;
    o.chip = 0x5320;
    o.width = 320;
    o.height = 240;
    qv::sim::Server other(o);
    ASSERT_TRUE(other.start(0));
    w->BtnStopClick();
    reconnect(other.port());
    EXPECT_EQ(w->deviceKind(), 1);
    EXPECT_FALSE(tuning()->isVisible());
    EXPECT_FALSE(tuning()->tree()->isEnabled());
    EXPECT_FALSE(w->RadioGroupCfg->isEnabled());  // until "Control" opens the new chip's window
    other.clearRequests();
    // Emits the old page's poll timer signal directly; each request the new camera then gets must
    // be a frame request, so the hidden page sends it nothing.
    QMetaObject::invokeMethod(poll, "timeout", Qt::DirectConnection);
    for (const auto& r : other.requests())
        EXPECT_TRUE(r.code == other.codes().grabFrame || r.code == other.codes().getFrameSize) << std::hex << r.code;
    w->BtnStopClick();
}

// A page in its Init mode leaves it around a whole-file command and enters it again.
class InitPage : public qv::pages::TPropPageBlank {
public:
    using TPropPageBlank::TPropPageBlank;
    // The log shows whether the page was still in Init mode when it was asked to save.
    void SaveCfg(const QString&) override { log << (init ? "save-in-init" : "save"); }
    bool IsInInitMode() override { return init; }
    void SetInitMode(bool enter) override {
        init = enter;
        log << (enter ? "enter" : "leave");
    }
    // Static, so the test reads it without reaching into the window for the page.
    static inline QStringList log;
    // Starts in Init mode, so Upload finds the page there.
    bool init = true;
};

// A host window with one InitPage stands in for the device's tuning window during the upload, and
// the fixture's window is put back afterwards.
TEST_F(CfgCommandsTest, InitModeIsLeftAroundUpload) {
    qv::pages::TuningWindow host({qv::pages::pageSlot<InitPage>()});
    host.setDevice(w->device());
    w->device()->setTuningHost(&host);
    control();
    InitPage::log.clear();
    w->BtnUpload->click();
    // "save" and not "save-in-init": the page was taken out of Init mode before saving and put
    // back afterwards.
    EXPECT_EQ(InitPage::log, (QStringList{"leave", "save", "enter"}));
    w->device()->setTuningHost(tuning());
}

// A calibration running on a page keeps "Upload", "Load cfg" and the Config
// Switch away until it ends.
TEST_F(CfgCommandsTest, ACalibrationLocksTheConfigurationCommands) {
    control();
    // The same switch a running calibration uses turns all three controls off and then on again.
    qv::pages::enableUploadControls(false);
    EXPECT_FALSE(w->BtnUpload->isEnabled());
    EXPECT_FALSE(w->BtnSetIni->isEnabled());
    EXPECT_FALSE(w->RadioGroupCfg->isEnabled());
    qv::pages::enableUploadControls(true);
    EXPECT_TRUE(w->BtnUpload->isEnabled());
    EXPECT_TRUE(w->BtnSetIni->isEnabled());
    EXPECT_TRUE(w->RadioGroupCfg->isEnabled());
}

}  // namespace
