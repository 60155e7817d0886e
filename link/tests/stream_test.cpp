// The stream source on the tool's side, against a stand-in player
// (link/tests/fakeplayer) whose behaviour the stream address scripts.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "link/deviceqv5310.h"
#include "link/streamaddress.h"
#include "link/streamsource.h"
#include "link/tests/peer.h"

using namespace qv;
using Clock = std::chrono::steady_clock;

namespace {

// The tests expect the player's default header to announce 8 by 4, so one frame is 8 * 4 * 3 = 96
// bytes, the size every Start and wait here uses.
constexpr int kW = 8, kH = 4;
constexpr std::uint32_t kFrameBytes = kW * kH * 3;

// The process id keeps separate test processes apart and the counter keeps the tests of one run
// apart: pid 1234 gives "qvlink_test_1234_1", then "qvlink_test_1234_2".
std::string UniqueMapName() {
    static int n = 0;
    return "qvlink_test_" + std::to_string(::getpid()) + "_" + std::to_string(++n);
}

// The child has ended and is reaped: nothing of it is left.
bool NoChild(pid_t pid) { return pid > 0 && ::waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD; }

// shm_open names need a leading slash, so it is added to the bare name the source is given; any
// open failure counts as absent.
bool SectionExists(const std::string& name) {
    const int fd = ::shm_open(("/" + name).c_str(), O_RDONLY, 0);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
}

double SecondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// TearDown stops the source and then expects the section gone, so every fixture test also checks
// that Stop leaves no shared memory behind, whatever state the test left.
struct Stream : ::testing::Test {
    StreamSource source;
    std::string name = UniqueMapName();
    std::vector<std::uint8_t> buf = std::vector<std::uint8_t>(kFrameBytes);

    StreamSource::Started Start(const std::string& script, std::uint32_t bytes = kFrameBytes) {
        return source.Start(QV_FAKE_PLAYER, "fake:" + script, name, bytes);
    }
    void TearDown() override {
        source.Stop();
        EXPECT_FALSE(SectionExists(name));
    }
};

}  // namespace

// Rejected names include empty and dot-only names, path separators, spaces, shell characters and a
// leading slash; 201 characters is refused for length alone.
TEST(StreamShm, NamesAndFrameSizes) {
    EXPECT_TRUE(ValidStreamMapName("QV_ISP_TOOL"));
    EXPECT_TRUE(ValidStreamMapName("a-b.c_1"));
    for (const char* bad : {"", ".", "..", "a/b", "a b", "a;b", "$(id)", "/QV"}) EXPECT_FALSE(ValidStreamMapName(bad)) << bad;
    EXPECT_FALSE(ValidStreamMapName(std::string(201, 'a')));

    // A frame fits when both sides are positive and width * height * 3 is at most bytes: 96 fits
    // 96 but not 95, and 1920 * 1080 * 3 = 6220800 fits exactly. -8 by -4 is refused although its
    // product is positive, and INT_MAX squared times 3 passes the signed 64-bit range yet must not
    // wrap into a fit.
    struct Case {
        std::int64_t w, h;
        std::uint64_t bytes;
        bool fits;
    } cases[] = {
        {8, 4, 96, true},          {8, 4, 95, false},   {0, 4, 96, false},
        {-8, -4, 96, false},       {8, -4, 96, false},  {INT_MAX, INT_MAX, 1ull << 40, false},
        {1920, 1080, 6220800, true},
    };
    for (const auto& c : cases) EXPECT_EQ(StreamFrameFits(c.w, c.h, c.bytes), c.fits) << c.w << "x" << c.h;
}

// frames=3 makes the player write three frames, frame k starting and ending with byte k. After
// Stop, WaitFrame returns Stopped at once rather than blocking.
TEST_F(Stream, StartsTakesFramesAndStopsLeavingNothing) {
    ASSERT_EQ(Start("frames=3"), StreamSource::Started::Yes) << source.error();
    int w = 0, h = 0;
    ASSERT_TRUE(source.FrameSize(w, h));
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, kH);
    for (int k = 1; k <= 3; ++k) {
        ASSERT_EQ(source.WaitFrame(buf.data(), kFrameBytes), StreamSource::Wait::Frame);
        EXPECT_EQ(buf.front(), k);
        EXPECT_EQ(buf.back(), k);
    }
    // Taken before Stop so NoChild can check that this very process was reaped.
    const pid_t pid = source.PlayerPid();
    source.Stop();
    EXPECT_TRUE(NoChild(pid));
    EXPECT_FALSE(source.Active());
    EXPECT_EQ(source.WaitFrame(buf.data(), kFrameBytes), StreamSource::Wait::Stopped);
}

// start=0 gives a player that runs but never starts the stream, so Start gives up only after the
// settle time and both attempts, calling the pump meanwhile.
TEST_F(Stream, PlayerThatNeverStartsIsGivenUpAfterTheWaits) {
    int pumped = 0;
    const auto t0 = Clock::now();
    EXPECT_EQ(source.Start(QV_FAKE_PLAYER, "fake:start=0", name, kFrameBytes, [&] { ++pumped; }),
              StreamSource::Started::No);
    // 0.5 s to settle and two attempts of 1.5 s, with the window served meanwhile.
    EXPECT_GE(SecondsSince(t0), (kStreamSettleMs + 2 * kStreamAttemptMs) / 1000.0);
    // More than 1000 calls in at least 3.5 s means the pump ran about every 3.5 ms or more often.
    EXPECT_GT(pumped, 1000);
    EXPECT_FALSE(source.Active());
    EXPECT_EQ(source.PlayerPid(), 0);
}

// then=exit ends the player before the stream starts; Start must see the exit within settle time
// plus a second, not wait out both attempts.
TEST_F(Stream, PlayerThatEndsBeforeStartingFailsAtOnce) {
    const auto t0 = Clock::now();
    EXPECT_EQ(Start("start=0,then=exit"), StreamSource::Started::No);
    EXPECT_LT(SecondsSince(t0), kStreamSettleMs / 1000.0 + 1.0);
    EXPECT_EQ(source.Start("/nonexistent/RTSP", "x", name, kFrameBytes), StreamSource::Started::No);
}

TEST_F(Stream, HeaderSizesThatDoNotFitAreRefused) {
    // Each header gets BadFrameSize rather than No: w=9 needs 9 * 4 * 3 = 108 bytes against 96,
    // and the large pairs must not overflow into a fit. Inactive after each refusal, so the next
    // Start begins clean.
    for (const char* script : {"w=-8", "h=-1", "w=0", "w=9", "w=100000,h=100000", "w=2147483647,h=2147483647"}) {
        EXPECT_EQ(Start(script), StreamSource::Started::BadFrameSize) << script;
        EXPECT_FALSE(source.Active());
    }
    // Mid-way: a frame whose header no longer fits ends the stream.
    ASSERT_EQ(Start("frames=1,then=bad"), StreamSource::Started::Yes);
    EXPECT_EQ(source.WaitFrame(buf.data(), kFrameBytes), StreamSource::Wait::Frame);
    EXPECT_EQ(source.WaitFrame(buf.data(), kFrameBytes), StreamSource::Wait::Failed);
}

// After two frames the player exits; the third wait must report Failed by noticing the exit, not
// by running out its frame wait.
TEST_F(Stream, StreamEndingMidwayFailsWithoutWaitingOut) {
    ASSERT_EQ(Start("frames=2,then=exit"), StreamSource::Started::Yes);
    EXPECT_EQ(source.WaitFrame(buf.data(), kFrameBytes), StreamSource::Wait::Frame);
    EXPECT_EQ(source.WaitFrame(buf.data(), kFrameBytes), StreamSource::Wait::Frame);
    const auto t0 = Clock::now();
    EXPECT_EQ(source.WaitFrame(buf.data(), kFrameBytes), StreamSource::Wait::Failed);
    EXPECT_LT(SecondsSince(t0), 2.0);
}

// frames=0 starts the stream without frames, so the reader blocks; got starts as Frame so the
// check sees it change, and Stop must end the wait with Stopped, not Failed.
TEST_F(Stream, StopWhileTheFrameThreadWaitsEndsTheWaitQuietly) {
    ASSERT_EQ(Start("frames=0"), StreamSource::Started::Yes);
    StreamSource::Wait got = StreamSource::Wait::Frame;
    std::thread reader([&] { got = source.WaitFrame(buf.data(), kFrameBytes); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    source.Stop();
    reader.join();
    EXPECT_EQ(got, StreamSource::Wait::Stopped);
}

// term=ignore makes the player survive SIGTERM; Stop must still end and reap it.
TEST_F(Stream, PlayerIgnoringSigtermIsKilled) {
    ASSERT_EQ(Start("term=ignore"), StreamSource::Started::Yes);
    const pid_t pid = source.PlayerPid();
    source.Stop();
    EXPECT_TRUE(NoChild(pid));
}

// The address carries separators, substitutions, a pipe, redirection, quotes, a backslash and a
// glob; the player writes its arguments one per line to the file QV_FAKE_PLAYER_ARGS names.
TEST_F(Stream, AddressReachesThePlayerAsOneArgument) {
    const std::string argsFile = "/tmp/" + name + ".args";
    const std::string marker = "/tmp/" + name + ".injected";
    const std::string url = "fake:w=8; touch " + marker + " && echo $(touch " + marker + ") `touch " + marker +
                            "` | cat > " + marker + " 'q' \"dq\" \\ & *";
    ::setenv("QV_FAKE_PLAYER_ARGS", argsFile.c_str(), 1);
    EXPECT_EQ(source.Start(QV_FAKE_PLAYER, url, name, kFrameBytes), StreamSource::Started::Yes);
    ::unsetenv("QV_FAKE_PLAYER_ARGS");
    std::ifstream in(argsFile);
    std::string a1, a2, a3;
    std::getline(in, a1);
    std::getline(in, a2);
    std::getline(in, a3);
    EXPECT_EQ(a1, url);
    EXPECT_EQ(a2, name);
    // The section size passed is the frame plus its header: 96 + kStreamHeaderBytes.
    EXPECT_EQ(a3, std::to_string(kFrameBytes + kStreamHeaderBytes));
    // No marker file means no shell interpreted the address.
    EXPECT_NE(::access(marker.c_str(), F_OK), 0);
    std::remove(argsFile.c_str());
}

// The player's fourth line shows the credentials variable it received: user and password must
// leave the address and arrive only there, and a Start without them must pass an empty value
// despite the tool's own environment.
TEST_F(Stream, UserAndPasswordGoThroughTheEnvironmentNeverTheCommandLine) {
    const std::string argsFile = "/tmp/" + name + ".args";
    const auto playerSaw = [&] {
        std::ifstream in(argsFile);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    };
    ::setenv("QV_FAKE_PLAYER_ARGS", argsFile.c_str(), 1);
    ::setenv(kStreamCredentialsEnv, "stale:value", 1);  // the tool's own environment never leaks through
    EXPECT_EQ(source.Start(QV_FAKE_PLAYER, "fake://admin:s3cr@t@cam:554/w=8", name, kFrameBytes),
              StreamSource::Started::Yes);
    source.Stop();
    const std::vector<std::string> withPassword = playerSaw();
    EXPECT_EQ(source.Start(QV_FAKE_PLAYER, "fake:w=8", name, kFrameBytes), StreamSource::Started::Yes);
    const std::vector<std::string> without = playerSaw();
    ::unsetenv(kStreamCredentialsEnv);
    ::unsetenv("QV_FAKE_PLAYER_ARGS");
    ASSERT_EQ(withPassword.size(), 4u);
    EXPECT_EQ(withPassword[0], "fake://cam:554/w=8");
    EXPECT_EQ(withPassword[3], "credentials=admin:s3cr@t");
    ASSERT_EQ(without.size(), 4u);
    EXPECT_EQ(without[0], "fake:w=8");
    EXPECT_EQ(without[3], "credentials=");
    std::remove(argsFile.c_str());
}

// The password may contain '@', so the split follows the last '@' before the host; an '@' in the
// path or in text without a scheme is left alone. Joining must return the input exactly.
TEST(StreamAddress, SplitsJoinsAndDropsThePassword) {
    struct Case {
        const char* url;
        const char* address;
        const char* credentials;
        const char* withoutPassword;
    };
    const Case cases[] = {
        {"rtsp://admin:pw@10.0.0.2:554/live/ch00_0", "rtsp://10.0.0.2:554/live/ch00_0", "admin:pw",
         "rtsp://admin@10.0.0.2:554/live/ch00_0"},
        {"rtsp://a:p@ss@host/x", "rtsp://host/x", "a:p@ss", "rtsp://a@host/x"},  // '@' typed in the password
        {"rtsp://user@host/x", "rtsp://host/x", "user", "rtsp://user@host/x"},
        {"rtsp://host/path@v2", "rtsp://host/path@v2", "", "rtsp://host/path@v2"},  // '@' after the host
        {"rtsp://host", "rtsp://host", "", "rtsp://host"},
        {"not an address @ all", "not an address @ all", "", "not an address @ all"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        const StreamAddress split = SplitStreamAddress(c.url);
        EXPECT_EQ(split.address, c.address) << c.url;
        EXPECT_EQ(split.credentials, c.credentials) << c.url;
        EXPECT_EQ(JoinStreamAddress(split.address, split.credentials), c.url) << c.url;
        EXPECT_EQ(StreamAddressWithoutPassword(c.url), c.withoutPassword) << c.url;
    }
}

TEST_F(Stream, APreviousInstanceOnTheSectionIsEnded) {
    StreamSource earlier;
    ASSERT_EQ(earlier.Start(QV_FAKE_PLAYER, "fake:frames=0", name, kFrameBytes), StreamSource::Started::Yes);
    const pid_t old = earlier.PlayerPid();
    ASSERT_EQ(Start("frames=1"), StreamSource::Started::Yes);
    siginfo_t info{};
    // WNOWAIT leaves the exited child unreaped for the earlier source's own Stop; with WNOHANG
    // waitid also returns 0 when nothing has exited, with si_pid 0, so si_pid equal to old is what
    // proves the exit.
    EXPECT_EQ(::waitid(P_PID, id_t(old), &info, WEXITED | WNOHANG | WNOWAIT), 0);
    EXPECT_EQ(info.si_pid, old);  // it has ended
    EXPECT_EQ(source.WaitFrame(buf.data(), kFrameBytes), StreamSource::Wait::Frame);
}

// The device in stream mode: frames, the failure message, and the quiet stop.
TEST(StreamDevice, GrabFrameTakesStreamFramesAndReportsAFailedStream) {
    qv::test::Messages msgs;
    TMyIspDevQV5310 dev;
    const std::string name = UniqueMapName();
    std::vector<std::uint8_t> buf(kFrameBytes);
    // No player path: the start fails without a message, as the count of one after the next
    // failure shows.
    EXPECT_FALSE(dev.StartStreamSource("fake:frames=1", name, kFrameBytes));  // no player set
    dev.setStreamPlayerPath(QV_FAKE_PLAYER);

    EXPECT_FALSE(dev.StartStreamSource("fake:w=-1", name, kFrameBytes));
    ASSERT_EQ(msgs.shown.size(), 1u);
    EXPECT_EQ(msgs.shown[0].text, "RTSP is failed\n");
    EXPECT_EQ(dev.sourceType, kSourceIsp);

    // The first grab returns the whole frame; the second returns 0, shows the failure with caption
    // Error and ends the stream.
    ASSERT_TRUE(dev.StartStreamSource("fake:frames=1,then=exit", name, kFrameBytes));
    EXPECT_EQ(dev.sourceType, kSourceStream);
    int w = 0, h = 0;
    ASSERT_TRUE(dev.GetFrameSize(w, h));
    EXPECT_EQ(w * h * 3, int(kFrameBytes));
    EXPECT_EQ(dev.GrabFrame(buf.data(), kFrameBytes), kFrameBytes);
    EXPECT_EQ(dev.GrabFrame(buf.data(), kFrameBytes), 0u);
    ASSERT_EQ(msgs.shown.size(), 2u);
    EXPECT_EQ(msgs.shown[1].text, "RTSP is failed\n");
    EXPECT_EQ(msgs.shown[1].caption, "Error");
    EXPECT_FALSE(dev.streamActive);

    // A stop by the tool while a grab waits makes GrabFrame return 0 with no message.
    ASSERT_TRUE(dev.StartStreamSource("fake:frames=0", name, kFrameBytes));
    std::uint32_t got = 1;
    std::thread reader([&] { got = dev.GrabFrame(buf.data(), kFrameBytes); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    dev.StopStreamSource();
    reader.join();
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(msgs.shown.size(), 2u);  // stopped by the tool: no message
}
