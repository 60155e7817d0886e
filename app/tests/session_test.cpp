// The main window against the simulator: connecting, the live picture, the
// session commands and the frame hand-offs.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTableWidget>
#include <QToolButton>
#include <QToolBar>
#include "app/picturearea.h"
#include <QTimer>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "apptest.h"
#include "link/codes.h"
#include "link/deviceisp.h"
#include "sim/framestamp.h"

using namespace qvtest;
using qv::app::TFormMain;

namespace {

// Reads the frame stamp the simulator puts in the first row of the shown BGR picture; gives ~0u
// when no stamp is found.
std::uint32_t shownSequence(const TFormMain& w) {
    const QImage& img = w.sourceImage;
    return qv::sim::bgrFrameSequence(img.constScanLine(0), std::size_t(img.width()) * 3).value_or(~0u);
}

// Shows the window (which connects by itself) and waits for the live picture.
bool connectAndPreview(Env& env, TFormMain& w) {
    w.serverDialogRunner = pressConnect();
    w.show();
    // Three frames make sure the stream is running, not only that the toolbar has changed state.
    return waitFor([&] { return w.toolbarState() == 3 && w.frameCount() >= 3; });
}

// Binding port 0 lets the system pick a free port, getsockname reads it back, and ntohs turns it
// into host order.
int unusedPort() {
    // Bind a free loopback port, then let it go: nothing listens there.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// A missing file gives an empty array, so the working-file checks fail instead of stopping the
// test.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

struct ChipCase {
    std::uint32_t chip;
    const char* name;
    const char* sensor;
};

// Gives gtest the chip name in place of the raw bytes when it prints a parameter.
inline void PrintTo(const ChipCase& c, std::ostream* os) { *os << c.name; }

class ConnectChip : public ::testing::TestWithParam<ChipCase> {};

TEST_P(ConnectChip, FillsTheGridWritesTheWorkingFilesAndPreviews) {
    Env env;
    const ChipCase c = GetParam();
    ASSERT_TRUE(env.startSim(c.chip));
    auto w = env.window();
    ASSERT_TRUE(connectAndPreview(env, *w)) << env.prompter.lastText().toStdString();
    EXPECT_TRUE(w->connected());
    // The 0x5330 chip is kind 0 and the 0x5320 chip is kind 1.
    EXPECT_EQ(w->deviceKind(), c.chip == 0x5330 ? 0 : 1);
    EXPECT_EQ(w->InfoStr(qv::app::RowDevice), QString::fromLatin1(c.name));
    EXPECT_EQ(w->InfoStr(qv::app::RowIspVersion), QStringLiteral("1.2.3"));
    EXPECT_EQ(w->InfoStr(qv::app::RowSensor), QString::fromLatin1(c.sensor));
    EXPECT_EQ(w->InfoStr(qv::app::RowDeviceIP), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(w->InfoStr(qv::app::RowDevicePort), QString::number(env.sim->port()));
    EXPECT_EQ(w->InfoStr(qv::app::RowMode), QStringLiteral("YUV(320 x 240)"));
    EXPECT_EQ(w->InfoStr(qv::app::RowConfigFile), QStringLiteral("auto.cfg"));
    EXPECT_EQ(w->currentCfgPath, env.file(QStringLiteral("auto.cfg")));
    const QByteArray camCfg = QByteArray::fromStdString(env.sim->cfgText());
    EXPECT_EQ(readAll(env.file(QStringLiteral("auto.cfg"))), camCfg);
    EXPECT_EQ(readAll(env.file(QStringLiteral("default.tmp"))), camCfg);
    EXPECT_EQ(readAll(env.file(QStringLiteral("current.tmp"))), camCfg);
    // The grid keeps counting.
    const int n = w->InfoStr(qv::app::RowFrameCount).toInt();
    EXPECT_GE(n, 3);
    // The grid's count must rise past the first reading, so the row keeps updating during preview.
    ASSERT_TRUE(waitFor([&] { return w->InfoStr(qv::app::RowFrameCount).toInt() > n + 3; }));
    EXPECT_TRUE(env.prompter.messages.empty()) << env.prompter.lastText().toStdString();
    // The settings are read only after close, which is when they are written here.
    w->close();
    // The settings hold the connected kind, host and port.
    QSettings s(env.settingsPath(), QSettings::IniFormat);
    EXPECT_EQ(s.value(QStringLiteral("SourceType")).toInt(), c.chip == 0x5330 ? 0 : 1);
    EXPECT_EQ(s.value(QStringLiteral("DeviceIP")).toString(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(s.value(QStringLiteral("PortNo")).toInt(), env.sim->port());
    EXPECT_EQ(s.value(QStringLiteral("ConfigFile")).toString(), env.file(QStringLiteral("auto.cfg")));
}

// The name lambda makes the test names QV5330 and QV5320.
INSTANTIATE_TEST_SUITE_P(BothKinds, ConnectChip,
                         ::testing::Values(ChipCase{0x5330, "QV5330", "qvs1080"}, ChipCase{0x5320, "QV5320", "qvs1080"}),
                         [](const auto& i) { return std::string(i.param.name); });

// Cancelling hides the window before any socket opens: the toolbar stays in state 0 and the
// simulator never accepted a connection.
TEST(Connect, CancelledDialogEndsTheTool) {
    Env env;
    ASSERT_TRUE(env.startSim());
    auto w = env.window();
    w->serverDialogRunner = cancelDialog;
    w->show();
    ASSERT_TRUE(waitFor([&] { return !w->isVisible(); }));
    EXPECT_EQ(w->toolbarState(), 0);
    EXPECT_EQ(env.sim->connectionsAccepted(), 0u);
}

// Nothing listens on the port, so the connect fails; the error message is shown over the window
// that made the attempt.
TEST(Connect, UnreachablePortFailsAndEndsTheTool) {
    Env env;
    auto w = env.window(unusedPort());
    w->serverDialogRunner = pressConnect();
    w->show();
    ASSERT_TRUE(waitFor([&] { return !w->isVisible(); }));
    EXPECT_TRUE(env.prompter.saw(QStringLiteral("ISP device connect fail!")));
    EXPECT_EQ(env.prompter.messages.back().caption, QStringLiteral("Error"));
    EXPECT_EQ(env.prompter.messages.back().parent, w.get());  // over the window that asked
    EXPECT_FALSE(w->connected());
}

TEST(Connect, CommandConnectionFailureLeavesTheWindowDisconnected) {
    // A listener that never accepts, with room for one queued connection: the
    // image connection gets through, the command connection times out.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // A backlog of 0 holds the one queued connection the comment above relies on.
    ASSERT_EQ(::listen(fd, 0), 0);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    Env env;
    auto w = env.window(ntohs(a.sin_port));
    w->serverDialogRunner = pressConnect();
    w->show();
    ASSERT_TRUE(waitFor([&] { return !w->isVisible(); }));
    ::close(fd);
    EXPECT_TRUE(env.prompter.saw(QStringLiteral("Command interface connect fail!")));
    EXPECT_FALSE(w->connected());
}

// Neither device kind accepts chip id 0x1234, so the kind ends at 2 and the window closes with an
// init failure.
TEST(Connect, ChipNoClassAcceptsGivesInputDeviceInitFail) {
    Env env;
    ASSERT_TRUE(env.startSim());
    env.sim->setChipId(0x1234);
    auto w = env.window();
    w->serverDialogRunner = pressConnect();
    w->show();
    ASSERT_TRUE(waitFor([&] { return !w->isVisible(); }));
    EXPECT_TRUE(env.prompter.saw(QStringLiteral("Input device init fail!")));
    EXPECT_EQ(w->deviceKind(), 2);
    // Both kinds asked for the chip id.
    EXPECT_EQ(env.sim->requests(qv::ISP_IOC_GET_CHIP_ID).size(), 2u);
}

// A 31-byte configuration from the camera is refused, and the file named in the settings stays
// current; no auto.cfg or default.tmp is written, yet the preview still starts.
TEST(Connect, ShortCameraConfigurationKeepsTheCurrentFileAndStillConnects) {
    Env env;
    ASSERT_TRUE(env.startSim());
    env.sim->setCfg(std::vector<std::uint8_t>(31, 'x'));
    // The configuration in use from an earlier run.
    const QString earlier = env.file(QStringLiteral("mine.cfg"));
    // A sample configuration from the source tree stands for the file an earlier run left.
    QFile::copy(QStringLiteral(QV_SOURCE_DIR "/sim/data/qv5330.cfg"), earlier);
    {
        QSettings s(env.settingsPath(), QSettings::IniFormat);
        s.setValue(QStringLiteral("ConfigFile"), earlier);
    }
    auto w = env.window();
    ASSERT_TRUE(connectAndPreview(env, *w));
    EXPECT_EQ(w->currentCfgPath, earlier);
    EXPECT_EQ(w->InfoStr(qv::app::RowConfigFile), QStringLiteral("mine.cfg"));
    EXPECT_FALSE(QFileInfo::exists(env.file(QStringLiteral("auto.cfg"))));
    EXPECT_FALSE(QFileInfo::exists(env.file(QStringLiteral("default.tmp"))));
    // Only the size was asked for: a 31-byte file is refused at once.
    EXPECT_EQ(env.sim->requests(env.sim->codes().getCfg).size(), 0u);
}

// Every fourth drawn frame sleeps 15 ms on the main thread; the stamps of the drawn frames must
// still rise by exactly 1 each time, so no frame is skipped or reordered.
TEST(Session, FramesArriveInOrderEvenWhenDrawingIsSlow) {
    Env env;
    ASSERT_TRUE(env.startSim());
    auto w = env.window();
    std::vector<std::uint32_t> seqs;
    QObject::connect(w.get(), &TFormMain::frameDrawn, [&] {
        seqs.push_back(shownSequence(*w));
        if (seqs.size() % 4 == 0) QThread::msleep(15);  // a slow main thread now and then
    });
    ASSERT_TRUE(connectAndPreview(env, *w));
    ASSERT_TRUE(waitFor([&] { return seqs.size() >= 40; }));
    for (std::size_t i = 1; i < seqs.size(); ++i) ASSERT_EQ(seqs[i], seqs[i - 1] + 1) << "at " << i;
    // The window's count and the grid's count agree once drawing is done.
    EXPECT_EQ(w->frameCount(), w->InfoStr(qv::app::RowFrameCount).toUInt());
}

// Stop leaves the sockets closed and the counter still, with Connect enabled. Preview then tries
// the closed connection, falls back to state 2 without a message, and both threads finish.
TEST(Session, StopThenPreviewEndsTheSession) {
    Env env;
    ASSERT_TRUE(env.startSim());
    auto w = env.window();
    ASSERT_TRUE(connectAndPreview(env, *w));
    w->BtnStopClick();
    EXPECT_EQ(w->toolbarState(), 2);
    EXPECT_FALSE(w->BtnStop->isEnabled());
    EXPECT_TRUE(w->BtnInputModule->isEnabled());
    EXPECT_FALSE(w->ClientSocketCmd().isActive());
    EXPECT_FALSE(w->ClientSocketImg().isActive());
    const auto n = w->frameCount();
    pump(100);
    EXPECT_EQ(w->frameCount(), n);
    w->BtnStartClick();
    EXPECT_EQ(w->toolbarState(), 3);
    ASSERT_TRUE(waitFor([&] { return w->toolbarState() == 2; }));
    EXPECT_FALSE(w->connected());
    ASSERT_TRUE(waitFor([&] { return w->processThread()->Finished() && w->readThread()->Finished(); }));
    // Closed connections fail quietly.
    EXPECT_TRUE(env.prompter.messages.empty()) << env.prompter.lastText().toStdString();
    // "Preview" now says so.
    w->BtnStartClick();
    EXPECT_TRUE(env.prompter.saw(QStringLiteral("Input device not connected!")));
}

// The FPS tick is called directly so that the row holds a value that the lost camera must then
// clear.
TEST(Session, CameraGoneEndsTheSession) {
    Env env;
    ASSERT_TRUE(env.startSim());
    auto w = env.window();
    ASSERT_TRUE(connectAndPreview(env, *w));
    w->TimerFpsTimer();
    ASSERT_FALSE(w->InfoStr(qv::app::RowFPS).isEmpty());
    env.sim->stop();
    ASSERT_TRUE(waitFor([&] { return w->toolbarState() == 2; }));
    EXPECT_FALSE(w->connected());
    EXPECT_TRUE(w->BtnInputModule->isEnabled());
    // The last frame stays, marked as stopped; no frame rate is claimed.
    EXPECT_TRUE(w->view().noSignal());
    EXPECT_EQ(w->InfoStr(qv::app::RowFPS), QString());
    w->resize(900, 650);
    pump(50);
    shot(*w, "lost-camera");
    // A new session shows live frames again.
    ASSERT_TRUE(env.sim->start(env.sim->port()));
    // The simulator is back on the same port, so Connect alone starts a new live session.
    w->BtnInputModuleClick();
    ASSERT_TRUE(waitFor([&] { return w->toolbarState() == 3; }));
    EXPECT_FALSE(w->view().noSignal());
}

// A camera that misbehaves in the middle of a live session: the tool says what
// failed, ends the session, keeps its event loop running, and connects again to
// the camera once it is healthy, without a restart.
struct LiveFault {
    // set switches on the fault in a Faults value; messages lists the texts that count as the
    // right report.
    const char* name;
    void (*set)(qv::sim::Faults&);
    QStringList messages;  // one of these is shown
};

inline void PrintTo(const LiveFault& c, std::ostream* os) { *os << c.name; }

class FaultInSession : public ::testing::TestWithParam<LiveFault> {};

// Compared with the prompter's text exactly, the trailing newline included.
const QString kSizeFailed = QStringLiteral("ISP_IOC_GET_FRAME_SIZE is failed\n");
const QString kGrabFailed = QStringLiteral("ISP_IOC_GRAB_FRAME is failed\n");

// A 10 ms timer counts ticks while the fault takes effect, to show the event loop is not blocked
// waiting on the camera.
TEST_P(FaultInSession, MessageResponsiveAndReconnects) {
    Env env;
    ASSERT_TRUE(env.startSim());
    auto w = env.window();
    ASSERT_TRUE(connectAndPreview(env, *w));
    int ticks = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] { ++ticks; });
    beat.start(10);
    qv::sim::Faults f;
    GetParam().set(f);
    env.sim->setFaults(f);
    // The wait is longer than the usual 10 s, leaving room for a camera that stops answering.
    ASSERT_TRUE(waitFor([&] { return w->toolbarState() == 2; }, 15000));
    EXPECT_FALSE(w->connected());
    const auto shown = std::any_of(env.prompter.messages.begin(), env.prompter.messages.end(),
                                   [&](const auto& m) { return GetParam().messages.contains(m.text); });
    EXPECT_TRUE(shown) << env.prompter.lastText().toStdString();
    pump(100);
    EXPECT_GE(ticks, 3);  // the event loop runs: nothing waits in it for the lost camera
    env.sim->clearFaults();
    w->BtnInputModuleClick();
    // With the faults cleared, Connect alone must bring back a working session in the same
    // process.
    ASSERT_TRUE(waitFor([&] { return w->toolbarState() == 3 && w->connected(); }));
    const int before = w->frameCount();
    EXPECT_TRUE(waitFor([&] { return w->frameCount() >= before + 3; }));
}

// Faults that hit whichever request comes first accept either message; the others name one. A
// frame size one byte over kMaxFrameBytes must be refused as a size failure.
INSTANTIATE_TEST_SUITE_P(
    Faults, FaultInSession,
    ::testing::Values(
        LiveFault{"ClosesMidFrame", [](qv::sim::Faults& f) { f.cutCodes = {qv::kQV5310Codes.grabFrame}; },
                  {kGrabFailed}},
        LiveFault{"StopsAnswering", [](qv::sim::Faults& f) { f.silent = true; }, {kSizeFailed, kGrabFailed}},
        LiveFault{"WrongTag", [](qv::sim::Faults& f) { f.wrongTag = true; }, {kSizeFailed, kGrabFailed}},
        LiveFault{"FrameRequestFails", [](qv::sim::Faults& f) { f.failCodes = {qv::kQV5310Codes.grabFrame}; },
                  {kGrabFailed}},
        LiveFault{"FrameSizeOverTheLimit",
                  [](qv::sim::Faults& f) { f.answer32[qv::kQV5310Codes.getFrameSize] = qv::kMaxFrameBytes + 1; },
                  {kSizeFailed}}),
    [](const auto& info) { return std::string(info.param.name); });

// Pausing changes the button text and stops both threads at their gates, while the image
// connection stays open and nothing new is grabbed.
TEST(Session, PauseHoldsTheCountAndPlayResumes) {
    Env env;
    ASSERT_TRUE(env.startSim());
    auto w = env.window();
    ASSERT_TRUE(connectAndPreview(env, *w));
    w->ToolButtonPauseImageClick();
    EXPECT_TRUE(w->paused());
    EXPECT_EQ(w->ToolButtonPauseImage->text(), QStringLiteral("Play Image"));
    // A frame already under way may still land; then both threads wait at their gates.
    ASSERT_TRUE(waitFor([&] { return w->readThread()->Idle() && w->processThread()->Idle(); }));
    // Short extra pump so a frame drawn just before both threads went idle is counted before n is
    // taken.
    pump(20);
    const auto n = w->frameCount();
    const auto grabs = env.sim->requests(env.sim->codes().grabFrame).size();
    pump(200);
    EXPECT_EQ(w->frameCount(), n);
    EXPECT_EQ(env.sim->requests(env.sim->codes().grabFrame).size(), grabs);
    EXPECT_TRUE(w->connected());
    EXPECT_TRUE(w->ClientSocketImg().isActive());
    w->ToolButtonPauseImageClick();
    EXPECT_EQ(w->ToolButtonPauseImage->text(), QStringLiteral("Pause Image"));
    ASSERT_TRUE(waitFor([&] { return w->frameCount() > n + 2; }));
}

// The frame rate timer ticks every 10 s; the tick is called directly so the test does not wait.
TEST(Session, FpsReadout) {
    Env env;
    ASSERT_TRUE(env.startSim());
    auto w = env.window();
    ASSERT_TRUE(connectAndPreview(env, *w));
    EXPECT_TRUE(w->TimerFps->isActive());
    EXPECT_EQ(w->TimerFps->interval(), 10000);
    w->TimerFpsTimer();
    const QString shown = w->InfoStr(qv::app::RowFPS);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^fps = \\d+\\.\\d\\d$")).match(shown).hasMatch()) << shown.toStdString();
    // A tick after a new session (the count went back) shows nothing.
    w->SetInfoStr(qv::app::RowFPS, QStringLiteral("-"));
    // A last count above the current one stands for a count that went back after a new session;
    // the tick then leaves the row as it is and only resets the last count.
    w->lastFrameCount = 1u << 30;
    w->TimerFpsTimer();
    EXPECT_EQ(w->InfoStr(qv::app::RowFPS), QStringLiteral("-"));
    EXPECT_EQ(w->lastFrameCount, w->frameCount());
}

// Each session opens a command and an image connection, so two sessions make four accepted
// connections, and the reconnect shows no message.
TEST(Session, ReconnectEndsTheEarlierThreads) {
    Env env;
    ASSERT_TRUE(env.startSim());
    auto w = env.window();
    ASSERT_TRUE(connectAndPreview(env, *w));
    w->BtnStopClick();
    EXPECT_EQ(env.sim->connectionsAccepted(), 2u);
    w->BtnInputModuleClick();
    ASSERT_TRUE(waitFor([&] { return w->toolbarState() == 3 && w->frameCount() >= 3; }));
    EXPECT_TRUE(w->connected());
    EXPECT_EQ(env.sim->connectionsAccepted(), 4u);
    EXPECT_TRUE(env.prompter.messages.empty()) << env.prompter.lastText().toStdString();
}

// Save Image proposes a name of the chip name with 8 and 6 digits, adds .bmp, and writes the frame
// after the one shown at the click, at 24 bits per pixel.
TEST(Capture, SaveImageWritesTheNextFrameAs24BitBmp) {
    Env env;
    ASSERT_TRUE(env.startSim());
    auto w = env.window();
    ASSERT_TRUE(connectAndPreview(env, *w));
    env.prompter.savePaths.push_back(env.file(QStringLiteral("shot")));
    std::uint32_t atClick = 0;
    QTimer::singleShot(0, [&] {});
    atClick = shownSequence(*w);
    w->BtnPictureSaveClick();
    ASSERT_EQ(env.prompter.proposedSavePaths.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/QV5330_\\d{8}_\\d{6}$"))
                    .match(env.prompter.proposedSavePaths[0]).hasMatch())
        << env.prompter.proposedSavePaths[0].toStdString();
    const QByteArray bmp = readAll(env.file(QStringLiteral("shot.bmp")));
    ASSERT_GT(bmp.size(), 54);
    EXPECT_EQ(bmp.left(2), QByteArray("BM"));
    // In a BMP the bits-per-pixel field is the little-endian 16-bit value at offset 28.
    EXPECT_EQ(quint8(bmp[28]) | (quint8(bmp[29]) << 8), 24);  // bits per pixel
    QImage saved(env.file(QStringLiteral("shot.bmp")));
    ASSERT_EQ(saved.size(), QSize(320, 240));
    saved = saved.convertToFormat(QImage::Format_RGB888);
    const auto seq = qv::sim::bgrFrameSequence(saved.constScanLine(0), 320 * 3);
    ASSERT_TRUE(seq);
    // The saved frame is the next one, not the one shown at the click.
    EXPECT_EQ(*seq, atClick + 1);
}

// Save Raw replaces the chosen .dat name with one that carries the size and writes 2 bytes per
// pixel, with the two bytes of each sample swapped.
TEST(Capture, SaveRawTakesASwappedRawFrame) {
    Env env;
    ASSERT_TRUE(env.startSim());
    auto w = env.window();
    ASSERT_TRUE(connectAndPreview(env, *w));
    env.prompter.savePaths.push_back(env.file(QStringLiteral("frame.dat")));
    w->BtnSaveRawClick();
    const QString name = env.file(QStringLiteral("frame_320x240.raw"));
    QByteArray raw = readAll(name);
    ASSERT_EQ(raw.size(), 320 * 240 * 2) << env.prompter.lastText().toStdString();
    // Swap back: the camera's 12-bit little-endian samples and the frame stamp appear.
    for (int i = 0; i + 1 < raw.size(); i += 2) std::swap(raw[i], raw[i + 1]);
    const auto* p = reinterpret_cast<const std::uint8_t*>(raw.constData());
    EXPECT_TRUE(qv::sim::rawFrameSequence(p, raw.size()));
    int over = 0;
    // Counts samples above 4095, the largest value 12 bits can hold.
    for (int i = 0; i + 1 < raw.size(); i += 2) over += (p[i] | (p[i + 1] << 8)) > 4095;
    EXPECT_EQ(over, 0);
    // The camera is back on YUV and the picture runs on.
    EXPECT_EQ((env.sim->reg(0x0C) >> 12) & 7, 1u);
    const auto n = w->frameCount();
    ASSERT_TRUE(waitFor([&] { return w->frameCount() > n + 2; }));
}

// While paused, the raw request fails with a message, and saving the next frame fails without
// creating a file.
TEST(Capture, RawWaitEndsWhenThePictureIsPaused) {
    Env env;
    ASSERT_TRUE(env.startSim());
    auto w = env.window();
    ASSERT_TRUE(connectAndPreview(env, *w));
    w->ToolButtonPauseImageClick();
    std::vector<std::uint8_t> buf(320 * 240 * 2);
    EXPECT_FALSE(w->GetRawFromReadThrd(buf.data()));
    EXPECT_FALSE(env.prompter.messages.empty());
    EXPECT_FALSE(w->SaveNextFrame(env.file(QStringLiteral("x.bmp"))));
    EXPECT_FALSE(QFileInfo::exists(env.file(QStringLiteral("x.bmp"))));
}

// While paused, Save Image writes the frame on screen with no message; it does not wait for a new
// one.
TEST(Capture, SaveImageWhilePausedSavesTheFrameOnScreen) {
    Env env;
    ASSERT_TRUE(env.startSim());
    auto w = env.window();
    ASSERT_TRUE(connectAndPreview(env, *w));
    w->ToolButtonPauseImageClick();
    ASSERT_TRUE(waitFor([&] { return w->readThread()->Idle() && w->processThread()->Idle(); }));
    pump(20);
    const std::uint32_t onScreen = shownSequence(*w);
    env.prompter.savePaths.push_back(env.file(QStringLiteral("paused")));
    w->BtnPictureSaveClick();
    EXPECT_TRUE(env.prompter.messages.empty()) << env.prompter.lastText().toStdString();
    QImage saved(env.file(QStringLiteral("paused.bmp")));
    ASSERT_EQ(saved.size(), QSize(320, 240));
    saved = saved.convertToFormat(QImage::Format_RGB888);
    EXPECT_EQ(qv::sim::bgrFrameSequence(saved.constScanLine(0), 320 * 3), onScreen);
}

// The port written in the address overrides the unused port in the options, and that port is the
// one the grid shows and the settings keep.
TEST(Connect, AddressWithAPortConnectsThereAndKeepsThePort) {
    Env env;
    ASSERT_TRUE(env.startSim());
    auto w = env.window(unusedPort());
    w->serverDialogRunner = pressConnect(QStringLiteral("127.0.0.1:%1").arg(env.sim->port()));
    w->show();
    ASSERT_TRUE(waitFor([&] { return w->toolbarState() == 3; })) << env.prompter.lastText().toStdString();
    EXPECT_EQ(w->host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(w->port(), env.sim->port());
    EXPECT_EQ(w->InfoStr(qv::app::RowDevicePort), QString::number(env.sim->port()));
    w->close();
    QSettings s(env.settingsPath(), QSettings::IniFormat);
    EXPECT_EQ(s.value(QStringLiteral("DeviceIP")).toString(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(s.value(QStringLiteral("PortNo")).toInt(), env.sim->port());
}

// 17 actions, 3 of them separators; each button has its object name, caption and an icon. The test
// then walks the enabled states of states 2 and 3.
TEST(Toolbar, SeventeenItemsInOrderAndTheStateTable) {
    Env env;
    auto w = env.window();
    const QStringList names = {"BtnInputModule", "BtnSetIni", "BtnSaveAs", "BtnUpload", "BtnStart", "BtnStop", "-",
                               "BtnControl", "BtnLoadImage", "BtnPictureSave", "BtnSaveRaw", "-",
                               "BtnZoomIn", "BtnZoomReset", "BtnZoomOut", "-", "ToolButtonPauseImage"};
    const QStringList captions = {"Connect", "Load cfg", "Save cfg", "Upload", "Preview", "Stop", "",
                                  "Control", "Load Image", "SaveImage", "Save Raw", "",
                                  "Zoom In", "1:1", "Zoom Out", "", "Pause Image"};
    const auto actions = w->ToolBar1->actions();
    ASSERT_EQ(actions.size(), 17);
    for (int i = 0; i < 17; ++i) {
        if (names[i] == "-") {
            EXPECT_TRUE(actions[i]->isSeparator()) << i;
            continue;
        }
        auto* b = qobject_cast<QToolButton*>(w->ToolBar1->widgetForAction(actions[i]));
        ASSERT_TRUE(b) << i;
        EXPECT_EQ(b->objectName(), names[i]);
        EXPECT_EQ(b->text(), captions[i]);
        EXPECT_FALSE(b->icon().isNull());
    }
    EXPECT_EQ(w->toolbarState(), 0);
    w->SetToolbarState(2);
    EXPECT_TRUE(w->BtnInputModule->isEnabled());
    EXPECT_TRUE(w->BtnStart->isEnabled());
    EXPECT_FALSE(w->BtnStop->isEnabled());
    EXPECT_FALSE(w->BtnPictureSave->isEnabled());
    EXPECT_FALSE(w->BtnSaveRaw->isEnabled());
    EXPECT_TRUE(w->ShapeROI->isHidden());
    w->SetToolbarState(3);
    EXPECT_FALSE(w->BtnInputModule->isEnabled());
    EXPECT_FALSE(w->BtnStart->isEnabled());
    EXPECT_TRUE(w->BtnStop->isEnabled());
    EXPECT_TRUE(w->BtnPictureSave->isEnabled());
    EXPECT_TRUE(w->BtnSaveRaw->isEnabled());
    EXPECT_TRUE(w->BtnControl->isEnabled());
    EXPECT_TRUE(w->BtnLoadImage->isEnabled());
    EXPECT_TRUE(w->BtnZoomIn->isEnabled());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("QV ISP Tool V" QV_VERSION_STRING));
}

// Without a connection, Preview shows a message and leaves the toolbar in state 0.
TEST(Toolbar, PreviewWithoutAConnection) {
    Env env;
    auto w = env.window();
    w->BtnStartClick();
    EXPECT_TRUE(env.prompter.saw(QStringLiteral("Input device not connected!")));
    EXPECT_EQ(w->toolbarState(), 0);
}
