// "Stream" mode end to end: the tool connects to the simulator, runs the
// stream player on the simulator's network stream and shows its pictures.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QTableWidget>
#include <QToolButton>
#include <cerrno>

#include "apptest.h"
#include "link/streamsource.h"
#include "sim/streamserver.h"

using namespace qvtest;
using qv::app::TFormMain;

namespace {

// The stream player next to the tool, as the build places it.
void InstallPlayer(const Env& env, const QString& target = QStringLiteral(QV_STREAM_PLAYER)) {
    // Makes the RTSP folder first, because QFile::link does not create missing parent folders and
    // the assertion would fail.
    QDir().mkpath(env.file(QStringLiteral("RTSP")));
    ASSERT_TRUE(QFile::link(target, env.file(QString::fromLatin1(qv::kStreamPlayerRelPath))));
}

// A player that runs but never sets the started byte.
void InstallSilentPlayer(const Env& env) {
    const QString script = env.file(QStringLiteral("silent.sh"));
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The script loops forever without writing anything, so the tool has to give up waiting for it
    // rather than hang.
    f.write("#!/bin/sh\nwhile :; do sleep 1; done\n");
    f.close();
    // The owner execute bit is needed so the tool can launch the script as its player.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    InstallPlayer(env, script);
}

// Answers the connection dialog in "Stream" mode with the given address.
std::function<int(qv::app::TdlgSetServer&)> connectStream(const QString& url) {
    // Item 1 of ComboBox1 is Stream mode. activated is emitted by hand because setCurrentIndex
    // alone does not emit it, and the dialog's Stream handling needs to run. The result is set to
    // Rejected before the OK click, so the returned value is Accepted only if that click accepted
    // the dialog.
    return [url](qv::app::TdlgSetServer& d) {
        d.ComboBox1->setCurrentIndex(1);
        emit d.ComboBox1->activated(1);
        d.edtServerIP->setText(url);
        d.setResult(QDialog::Rejected);
        d.btnOK->click();
        return d.result();
    };
}

// Reads column 1 of the info grid for the given row, or an empty string when that cell has no
// item.
QString Row(const TFormMain& w, int row) {
    const QTableWidgetItem* it = w.StrGridInfo->item(row, 1);
    return it ? it->text() : QString();
}

// True only when waitpid fails with ECHILD, meaning pid is no longer a child of this process
// because it was already reaped. A pid of zero or less gives false, because waitpid would treat it
// as a process group.
bool NoChild(pid_t pid) { return pid > 0 && ::waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD; }

struct StreamMode : ::testing::Test {
    static constexpr int kW = 160, kH = 120;
    Env env;
    std::unique_ptr<qv::sim::StreamServer> stream;
    // The process id in the name keeps test processes that run at the same time from sharing one
    // shared-memory section.
    std::string mapName = "qvapp_test_" + std::to_string(::getpid());

    void SetUp() override {
        ASSERT_TRUE(env.startSim(0x5330, kW, kH));
        stream = std::make_unique<qv::sim::StreamServer>(env.sim->camera());
        std::string error;
        ASSERT_TRUE(stream->Start(0, error)) << error;
    }
    std::unique_ptr<TFormMain> Connect(const QString& url) {
        auto w = env.window();
        w->streamMapName = mapName;
        w->serverDialogRunner = connectStream(url);
        w->show();
        return w;
    }
    bool SectionExists() const {
        // POSIX shared-memory names start with a slash. Opening read-only is enough to tell
        // whether the section still exists.
        const int fd = ::shm_open(("/" + mapName).c_str(), O_RDONLY, 0);
        if (fd >= 0) ::close(fd);
        return fd >= 0;
    }
};

}  // namespace

TEST_F(StreamMode, PicturesArriveAndStopLeavesNoPlayer) {
    InstallPlayer(env);
    auto w = Connect(QString::fromStdString(stream->url()));
    ASSERT_TRUE(waitFor([&] { return w->toolbarState() == 3 && w->frameCount() >= 5; }));
    EXPECT_EQ(Row(*w, 7), QStringLiteral("Stream(160 x 120)"));
    EXPECT_FALSE(w->scaledStream);
    EXPECT_FALSE(w->BtnSaveRaw->isEnabled());  // no raw frames from a stream
    EXPECT_FALSE(w->RadioGroupYUVLevel->isEnabled());
    // The camera's command connection went to the stream's host, on the camera's port.
    EXPECT_FALSE(env.sim->requests().empty());
    EXPECT_EQ(w->sourceImage.width(), kW);

    // The pid is taken before Stop, so afterwards the test can check that the player was reaped
    // and not left running.
    const pid_t pid = w->device()->streamSource().PlayerPid();
    ASSERT_GT(pid, 0);
    w->BtnStop->click();
    EXPECT_EQ(w->toolbarState(), 2);
    EXPECT_FALSE(w->device()->streamActive);
    EXPECT_TRUE(NoChild(pid));
    EXPECT_FALSE(SectionExists());
    EXPECT_TRUE(env.prompter.messages.empty()) << env.prompter.lastText().toStdString();
}

TEST_F(StreamMode, StreamStoppingMidwaySaysRtspFailedAndThePictureStops) {
    InstallPlayer(env);
    auto w = Connect(QString::fromStdString(stream->url()));
    ASSERT_TRUE(waitFor([&] { return w->toolbarState() == 3 && w->frameCount() >= 3; }));
    // Cutting the clients in the middle of playback must bring the toolbar back to state 2 and
    // show the RTSP error.
    stream->DropClients();
    ASSERT_TRUE(waitFor([&] { return w->toolbarState() == 2; }));
    EXPECT_TRUE(env.prompter.saw(QStringLiteral("RTSP is failed\n")));
    EXPECT_EQ(env.prompter.messages.back().caption, QStringLiteral("Error"));
    EXPECT_FALSE(w->connected());
    const auto frames = w->frameCount();
    // The frame count stays the same over 200 ms of event processing, which shows no picture
    // arrives after the failure.
    pump(200);
    EXPECT_EQ(w->frameCount(), frames);
    EXPECT_FALSE(SectionExists());
}

TEST_F(StreamMode, PlayerThatNeverStartsIsGivenUpAndYuvFramesFollow) {
    InstallSilentPlayer(env);
    auto w = Connect(QString::fromStdString(stream->url()));
    // The longer 20-second limit leaves time for the tool to give up on the silent player and fall
    // back to YUV frames.
    ASSERT_TRUE(waitFor([&] { return w->toolbarState() == 3 && w->frameCount() >= 3; }, 20000));
    EXPECT_EQ(Row(*w, 7), QStringLiteral("YUV(160 x 120)"));
    EXPECT_FALSE(w->device()->streamActive);
    EXPECT_EQ(w->device()->streamSource().PlayerPid(), 0);
    EXPECT_FALSE(SectionExists());
}

TEST_F(StreamMode, AStreamOfAnotherSizeIsShownAtItsOwnSize) {
    InstallPlayer(env);
    // A second camera streams a smaller picture; the tool's camera is the first.
    qv::sim::Options o;
    o.width = kW / 2;
    o.height = kH / 2;
    qv::sim::Server other(o);
    ASSERT_TRUE(other.start(0));
    qv::sim::StreamServer otherStream(other.camera());
    std::string error;
    ASSERT_TRUE(otherStream.Start(0, error)) << error;
    auto w = Connect(QString::fromStdString(otherStream.url()));
    ASSERT_TRUE(waitFor([&] { return w->toolbarState() == 3 && w->frameCount() >= 3; }));
    EXPECT_EQ(Row(*w, 7), QStringLiteral("Stream(80 x 60)"));
    EXPECT_TRUE(w->scaledStream);
    EXPECT_EQ(w->sourceImage.width(), kW / 2);
    w->close();
}
