// The stream player program: against a clip this test writes with the same
// libraries, and against the simulator's network stream. Frames are taken
// out of shared memory the way the tool takes them (link/streamsource.h).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "imaging/formatconversion.h"
#include "link/streamsource.h"
#include "player/streamplayer.h"
#include "sim/server.h"
#include "sim/streamencoder.h"
#include "sim/streamserver.h"

using namespace qv;
using Clock = std::chrono::steady_clock;

namespace {

// The process id plus a counter keeps section names apart between tests in one run and between
// test processes running at once.
std::string UniqueName() {
    static int n = 0;
    return "qvplayer_test_" + std::to_string(::getpid()) + "_" + std::to_string(++n);
}

// A picture with smooth colour ramps and a bright square that moves with k.
std::vector<std::uint8_t> UyvyPicture(int w, int h, int k) {
    // Packed UYVY: two bytes per pixel, and each four-byte group holds two pixels that share one U
    // and one V.
    std::vector<std::uint8_t> f(std::size_t(w) * h * 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; x += 2) {
            std::uint8_t* p = &f[(std::size_t(y) * w + x) * 2];
            // The 12x12 square starts at column 4*k, so it moves four pixels right per frame.
            // Frame 5 puts it at columns 20 to 31, rows 8 to 19.
            const bool square = x >= 4 * k && x < 4 * k + 12 && y >= 8 && y < 20;
            const auto luma = [&](int xx) { return std::uint8_t(square ? 220 : 40 + 140 * xx / w + 20 * y / h); };
            p[0] = std::uint8_t(128 + 80 * y / h - 40);  // U
            p[1] = luma(x);
            p[2] = std::uint8_t(168 - 80 * x / w);       // V
            p[3] = luma(x + 1);
        }
    return f;
}

// The reference picture is the same UYVY turned into BGR by the tool's limited-range conversion,
// and the player's output is compared against it.
std::vector<std::uint8_t> ToBgr(const std::vector<std::uint8_t>& uyvy, int w, int h) {
    std::vector<std::uint8_t> bgr(std::size_t(w) * h * 3);
    UyvyToBgrLimited(uyvy.data(), bgr.data(), w, h, true);
    return bgr;
}

// Mean absolute error over all samples of rows [firstRow, h).
double MeanAbsError(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int w, int h,
                    int firstRow = 0) {
    // Starting at firstRow lets a caller leave out the top rows. The division is by the sample
    // count, three per pixel.
    double sum = 0;
    const std::size_t from = std::size_t(firstRow) * w * 3, to = std::size_t(h) * w * 3;
    for (std::size_t i = from; i < to; ++i) sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(to - from);
}

// Average over every B, G and R sample. Used only to see the brightness fall.
double MeanLevel(const std::vector<std::uint8_t>& bgr) {
    double sum = 0;
    for (auto v : bgr) sum += v;
    return sum / double(bgr.size());
}

// ASSERT_ inside a void helper only returns from the helper, so a failed encode shows up as a test
// failure while SetUp carries on.
void WriteClip(const std::string& path, int w, int h, int frames, int fps) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    sim::StreamEncoder enc;
    std::string error;
    ASSERT_TRUE(enc.Open(w, h, fps, [f](const std::uint8_t* p, std::size_t n) { return std::fwrite(p, 1, n, f) == n; },
                         error))
        << error;
    for (int k = 0; k < frames; ++k) ASSERT_TRUE(enc.EncodeUyvy(UyvyPicture(w, h, k).data(), w, h));
    ASSERT_TRUE(enc.Finish());
    std::fclose(f);
}

// argv[0] is the player's own path, and the child inherits the test's environment. Returns -1 when
// posix_spawn fails.
pid_t SpawnPlayer(const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(QV_STREAM_PLAYER)};
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    return ::posix_spawn(&pid, QV_STREAM_PLAYER, nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// Waits up to `seconds` for the child to end; its exit status, or -1.
int ExitStatusWithin(pid_t pid, double seconds) {
    // Polls with WNOHANG every 5 ms. A child ended by a signal also gives -1. At the deadline the
    // child is killed and reaped, so no process outlives the test.
    const auto t0 = Clock::now();
    int status = 0;
    while (std::chrono::duration<double>(Clock::now() - t0).count() < seconds) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

// Each test gets a fresh temporary directory holding a 64x48 clip of six frames at 100 frames per
// second. TearDown stops the source before removing the directory.
struct Clip : ::testing::Test {
    static constexpr int kW = 64, kH = 48, kFrames = 6, kFps = 100;
    void SetUp() override {
        char tmpl[] = "/tmp/qvplayer-test-XXXXXX";
        dir = ::mkdtemp(tmpl);
        path = dir + "/clip.ts";
        WriteClip(path, kW, kH, kFrames, kFps);
    }
    void TearDown() override {
        source.Stop();
        std::filesystem::remove_all(dir);
    }
    std::string dir, path, name = UniqueName();
    StreamSource source;
};

}  // namespace

// The cases cover too few and too many arguments, an empty address, a name with a slash, a size
// too small, a sign, a suffix and a number beyond the limit.
TEST(PlayerArgs, ThreeArgumentsOfTheRightShape) {
    struct Case {
        std::vector<const char*> argv;
        bool ok;
    } cases[] = {
        {{"RTSP", "rtsp://h/live", "QV_ISP_TOOL", "112"}, true},
        {{"RTSP", "rtsp://h/live", "QV_ISP_TOOL"}, false},
        {{"RTSP", "rtsp://h/live", "QV_ISP_TOOL", "112", "x"}, false},
        {{"RTSP", "", "QV_ISP_TOOL", "112"}, false},
        {{"RTSP", "u", "a/b", "112"}, false},
        {{"RTSP", "u", "QV", "16"}, false},
        {{"RTSP", "u", "QV", "-5"}, false},
        {{"RTSP", "u", "QV", "12x"}, false},
        {{"RTSP", "u", "QV", "99999999999999999999"}, false},
    };
    for (const auto& c : cases) {
        player::PlayerArgs a;
        std::string error;
        EXPECT_EQ(player::ParsePlayerArgs(int(c.argv.size()), c.argv.data(), a, error), c.ok) << c.argv.size();
    }
    // One argument, checked end to end through the real program, must give the usage status.
    EXPECT_EQ(ExitStatusWithin(SpawnPlayer({"only-one"}), 5), player::kExitUsage);

    // The user and password the tool handed over in the environment join the address.
    const std::vector<const char*> argv = {"RTSP", "rtsp://cam:554/live", "qv_map", "100000"};
    player::PlayerArgs a;
    std::string error;
    ASSERT_TRUE(player::ParsePlayerArgs(int(argv.size()), argv.data(), a, error, "admin:pw"));
    EXPECT_EQ(a.url, "rtsp://admin:pw@cam:554/live");
    ASSERT_TRUE(player::ParsePlayerArgs(int(argv.size()), argv.data(), a, error, ""));
    EXPECT_EQ(a.url, "rtsp://cam:554/live");
}

TEST(PlayerArgs, PicturesTooLargeAreFittedKeepingTheirShape) {
    int w = 0, h = 0;
    // A picture that already fits keeps its size; w*100+h packs both sides into one number, 6448.
    ASSERT_TRUE(player::FitFrameSize(64, 48, 64 * 48 * 3, w, h));
    EXPECT_EQ(w * 100 + h, 6448);
    ASSERT_TRUE(player::FitFrameSize(1920, 1080, 1280 * 720 * 3, w, h));
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    // 1000x10 into 30 bytes: scale is about 0.032, giving 31x1 with the height raised to 1. At
    // three bytes per pixel that needs 93 bytes, so the loop trims the width until 10x1 fits.
    ASSERT_TRUE(player::FitFrameSize(1000, 10, 30, w, h));
    EXPECT_TRUE(StreamFrameFits(w, h, 30));
    EXPECT_FALSE(player::FitFrameSize(0, 10, 300, w, h));
    // 10x10 into 2 bytes cannot hold even 1x1, so the call fails.
    EXPECT_FALSE(player::FitFrameSize(10, 10, 2, w, h));
}

TEST_F(Clip, FramesArriveWithTheirSizeAndContentThenTheClipEnds) {
    ASSERT_EQ(source.Start(QV_STREAM_PLAYER, "file://" + path, name, kW * kH * 3), StreamSource::Started::Yes)
        << source.error();
    int w = 0, h = 0;
    ASSERT_TRUE(source.FrameSize(w, h));
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, kH);
    std::vector<std::uint8_t> got(kW * kH * 3);
    double worst = 0;
    // A clip waits for the tool, so all six frames must arrive, each matching the picture it was
    // encoded from within codec loss.
    for (int k = 0; k < kFrames; ++k) {
        ASSERT_EQ(source.WaitFrame(got.data(), std::uint32_t(got.size())), StreamSource::Wait::Frame) << k;
        const double mae = MeanAbsError(got, ToBgr(UyvyPicture(kW, kH, k), kW, kH), kW, kH);
        worst = std::max(worst, mae);
        EXPECT_LT(mae, 4.0) << "frame " << k;  // a clip is played whole, in order
    }
    std::printf("clip: mean absolute error at most %.2f per sample\n", worst);
    RecordProperty("clip_mae_max", std::to_string(worst));
    // After the last frame the player ends at end of file, and the next wait reports Failed.
    EXPECT_EQ(source.WaitFrame(got.data(), std::uint32_t(got.size())), StreamSource::Wait::Failed);
}

TEST_F(Clip, PicturesLargerThanTheSectionAreScaledDown) {
    constexpr int kSmall = (kW / 2) * (kH / 2) * 3;
    ASSERT_EQ(source.Start(QV_STREAM_PLAYER, path, name, kSmall), StreamSource::Started::Yes) << source.error();
    int w = 0, h = 0;
    ASSERT_TRUE(source.FrameSize(w, h));
    EXPECT_EQ(w, kW / 2);
    EXPECT_EQ(h, kH / 2);
    std::vector<std::uint8_t> got(kSmall);
    EXPECT_EQ(source.WaitFrame(got.data(), kSmall), StreamSource::Wait::Frame);
}

TEST_F(Clip, UnreachableOrUndecodableAddressesEndThePlayerWithAMessage) {
    // A file of arbitrary bytes that is no video container.
    std::FILE* f = std::fopen((dir + "/noise.ts").c_str(), "wb");
    for (int i = 0; i < 100000; ++i) std::fputc((i * 7919) & 0xFF, f);
    std::fclose(f);
    SharedSection section;
    std::string error;
    // No StreamSource runs here, so the test creates the 1000-byte section itself. Each player
    // must fail before it ever sets the started flag.
    ASSERT_TRUE(section.Create(name, 1000, error)) << error;
    // A refused local port, a file that is no video and a file that does not exist must each end
    // the player with status 1.
    for (const std::string& url : {std::string("http://127.0.0.1:1/live/ch00_0"), dir + "/noise.ts", dir + "/missing.ts"}) {
        EXPECT_EQ(ExitStatusWithin(SpawnPlayer({url, name, "1000"}), 10), player::kExitFailed) << url;
        EXPECT_FALSE(StreamStarted(section.view()));
    }
    SharedSection::Unlink(name);
}

// The simulator's stream, shared by the tests below.
struct SimStream : ::testing::Test {
    static constexpr int kW = 96, kH = 64;
    void SetUp() override {
        sim::Options o;
        o.width = kW;
        o.height = kH;
        server = std::make_unique<sim::Server>(o);
        ASSERT_TRUE(server->start(0)) << server->error();
        // Noise is turned off so the streamed picture can be compared with the camera's own.
        server->control("noise off");
        stream = std::make_unique<sim::StreamServer>(server->camera());
        std::string error;
        ASSERT_TRUE(stream->Start(0, error)) << error;
    }
    void TearDown() override {
        source.Stop();
        stream->Stop();
        server->stop();
    }
    // The camera's own picture now, as the tool shows its YUV frames.
    std::vector<std::uint8_t> CameraPicture() {
        std::vector<std::uint8_t> yuv;
        int w = 0, h = 0;
        EXPECT_TRUE(server->camera().produceYuvFrame(yuv, w, h));
        // The camera's buffer is cut to exactly w*h*2 bytes before conversion.
        yuv.resize(std::size_t(w) * h * 2);
        return ToBgr(yuv, w, h);
    }
    std::vector<std::uint8_t> TakeFrames(int n) {
        std::vector<std::uint8_t> got(kW * kH * 3);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(source.WaitFrame(got.data(), std::uint32_t(got.size())), StreamSource::Wait::Frame);
        return got;
    }
    std::unique_ptr<sim::Server> server;
    std::unique_ptr<sim::StreamServer> stream;
    StreamSource source;
    std::string name = UniqueName();
};

TEST_F(SimStream, LivePictureArrivesAndFollowsTheCameraSettings) {
    ASSERT_EQ(source.Start(QV_STREAM_PLAYER, stream->url(), name, kW * kH * 3), StreamSource::Started::Yes)
        << source.error();
    int w = 0, h = 0;
    ASSERT_TRUE(source.FrameSize(w, h));
    EXPECT_EQ(w * 1000 + h, kW * 1000 + kH);
    // Let exposure settle, then compare below the frame-number stamp in the top rows.
    auto got = TakeFrames(40);
    // Rows 0 to 15 are left out of the comparison.
    const double mae = MeanAbsError(got, CameraPicture(), kW, kH, 16);
    std::printf("simulator stream: mean absolute error %.2f per sample\n", mae);
    RecordProperty("sim_stream_mae", std::to_string(mae));
    EXPECT_LT(mae, 6.0);

    // What a page sends reaches the stream: brightness all the way down.
    const double before = MeanLevel(got);
    // Brightness sent to the simulated camera must lower the streamed picture's mean level by more
    // than 40.
    server->setValue(server->codes().brightness, {0, 0, 0, 0});
    got = TakeFrames(10);
    EXPECT_LT(MeanLevel(got), before - 40);
}

TEST_F(SimStream, SigtermEndsThePlayerWithinASecondAndKeepsTheSection) {
    SharedSection section;
    std::string error;
    // Here the test sizes the section itself, header included, and gives the same figure to the
    // player on its command line.
    const std::uint64_t size = kW * kH * 3 + kStreamHeaderBytes;
    ASSERT_TRUE(section.Create(name, size, error)) << error;
    const pid_t pid = SpawnPlayer({stream->url(), name, std::to_string(size)});
    ASSERT_GT(pid, 0);
    // Polls up to five seconds for the first published picture.
    for (int i = 0; i < 500 && !StreamStarted(section.view()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(StreamStarted(section.view()));
    ::kill(pid, SIGTERM);
    // SIGTERM raises the stop flag, which the interrupt callback and every wait check, so the
    // player must exit with status 0 within a second.
    EXPECT_EQ(ExitStatusWithin(pid, 1.0), player::kExitOk);
    // The section is the tool's: still there, header and frame as left.
    SharedSection again;
    ASSERT_TRUE(again.Open(name, size, error)) << error;
    std::int32_t w = 0, h = 0;
    ReadStreamSize(again.view(), w, h);
    EXPECT_EQ(w * 1000 + h, kW * 1000 + kH);
    SharedSection::Unlink(name);
}

TEST_F(SimStream, AStreamThatStopsMidwayEndsThePlayer) {
    ASSERT_EQ(source.Start(QV_STREAM_PLAYER, stream->url(), name, kW * kH * 3), StreamSource::Started::Yes);
    TakeFrames(2);
    // DropClients cuts the stream off midway.
    stream->DropClients();
    std::vector<std::uint8_t> got(kW * kH * 3);
    StreamSource::Wait w;
    // Frames still in flight may arrive first; after them the wait must end with Failed, because
    // the player exits.
    while ((w = source.WaitFrame(got.data(), std::uint32_t(got.size()))) == StreamSource::Wait::Frame) {
    }
    EXPECT_EQ(w, StreamSource::Wait::Failed);
}
