// qvispctl's camera commands, run as a program against the simulator.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sim/server.h"

namespace {

// The exit status, which stays -1 when the child did not exit normally, and the child's stdout and
// stderr kept apart.
struct Result {
    int status = -1;
    std::string out, err;
};

// Runs qvispctl with an argument list (no shell) and gathers its output.
// Qt wants a private runtime directory; a test gives it one of its own.
std::string g_runtimeDir;

Result qvispctl(std::vector<std::string> args) {
    // argv[0] is the binary path, so execv needs no PATH search.
    args.insert(args.begin(), QVISPCTL_PATH);
    int outPipe[2], errPipe[2];
    // Both pipes are made before fork, so the child inherits their write ends.
    if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) std::abort();
    pid_t pid = ::fork();
    // In the child, stdout and stderr become the pipes' write ends; a failed execv exits with 127.
    if (pid == 0) {
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // The runtime folder is passed on only once a fixture's SetUp has filled g_runtimeDir.
        if (!g_runtimeDir.empty()) ::setenv("XDG_RUNTIME_DIR", g_runtimeDir.c_str(), 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    Result r;
    // Both pipes are drained as data arrives. Reading one to its end first could stall if the
    // child filled the other pipe and blocked.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        ::poll(fds, 2, -1);
        for (int i = 0; i < 2; ++i) {
            // POLLHUP counts as well, so a closed pipe is read once more to see its end.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            // A read of 0 or an error ends that stream. Setting its fd to -1 makes poll skip it.
            if (n <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? r.out : r.err).append(buf, std::size_t(n));
            }
        }
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    // A child killed by a signal reports -1.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Counts newlines; used to check that a failure prints exactly one line.
int lines(const std::string& s) { return int(std::count(s.begin(), s.end(), '\n')); }

// Each test gets its own simulator, started in SetUp and stopped in TearDown. It also gets a fresh
// folder under /tmp, which becomes the child's runtime directory.
struct Qvispctl : ::testing::Test {
    // The chip id defaults to 0x5330; subclasses pass another.
    explicit Qvispctl(std::uint32_t chip = 0x5330) : server(opts(chip)) {}
    static qv::sim::Options opts(std::uint32_t chip) {
        qv::sim::Options o;
        o.chip = chip;
        o.width = 64;
        o.height = 32;
        // info prints this version as 1.2.10.
        o.version = 0x0001020A;
        return o;
    }
    void SetUp() override {
        // run() reads the port back from server.port() rather than relying on the 0 passed here.
        ASSERT_TRUE(server.start(0)) << server.error();
        char tmpl[] = "/tmp/qvispctl-test-XXXXXX";
        dir = ::mkdtemp(tmpl);
        g_runtimeDir = dir;
    }
    void TearDown() override {
        server.stop();
        std::error_code ec;
        // Errors from the removal are swallowed by the error_code.
        std::filesystem::remove_all(dir, ec);
    }
    Result run(std::vector<std::string> args) {
        // Every command is sent to the simulator on loopback, at its current port.
        args.insert(args.begin(), {"--host", "127.0.0.1", "--port", std::to_string(server.port())});
        return qvispctl(std::move(args));
    }
    qv::sim::Server server;
    std::string dir;
};

}  // namespace

TEST_F(Qvispctl, InfoNamesTheCamera) {
    Result r = run({"info"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The whole text is compared, so any change in wording or line order fails.
    EXPECT_EQ(r.out, "chip id: 0x5330\nkind: 0 QV5330\nversion: 1.2.10\nsensor: qvs1080\n");

}

struct Qvispctl5320 : Qvispctl {
    // The same fixture with chip id 0x5320.
    Qvispctl5320() : Qvispctl(0x5320) {}
};

TEST_F(Qvispctl5320, InfoNamesTheCameraInJson) {
    Result r = run({"info", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    // 21280 is 0x5320 in decimal.
    EXPECT_NE(r.out.find("\"chipId\":21280"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"name\":\"QV5320\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"sensor\":\"qvs1080\""), std::string::npos) << r.out;
}

TEST_F(Qvispctl, FailuresExitNonZeroWithOneLine) {
    // An unknown chip id makes info fail with one line that names it, and nothing on stdout.
    server.setChipId(0x1234);
    Result r = run({"info"});
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("0x1234"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());

    server.setChipId(0x5330);
    server.failCode(0xC0086903);  // register read
    r = run({"read-reg", "0x10"});
    EXPECT_NE(r.status, 0);
    // The simulator's failure text follows the command and the address.
    EXPECT_EQ(r.err, "qvispctl: read-reg 0x10 failed: Command fail!!\n");

    // A value that is not a number fails with one line.
    r = run({"write-reg", "0x10", "banana"});
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(lines(r.err), 1) << r.err;

    // The port is saved before stop, so the command aims at the closed port.
    const std::uint16_t port = server.port();
    server.stop();
    r = qvispctl({"--host", "127.0.0.1", "--port", std::to_string(port), "info"});
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("unreachable"), std::string::npos) << r.err;
}

// The sensor comes from the camera's configuration file: when its download
// fails, info fails with the reason rather than guessing.
TEST_F(Qvispctl, InfoFailsWhenTheConfigurationDownloadFails) {
    // Only the configuration request fails; the earlier requests of info still succeed.
    server.failCode(server.codes().getCfg);
    Result r = run({"info"});
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_EQ(r.err, "qvispctl: downloading the configuration file failed: Command fail!!\n");

    server.clearFaults();
    qv::sim::Faults f;
    f.closeAfter = 3;  // chip id, version and size answered; the camera hangs up on the file
    server.setFaults(f);
    r = run({"info"});
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(lines(r.err), 1) << r.err;
    // rfind at position 0 is a prefix check, since the reason after it may vary.
    EXPECT_EQ(r.err.rfind("qvispctl: downloading the configuration file failed: ", 0), 0u) << r.err;
}

TEST_F(Qvispctl, RegistersWriteAndReadBack) {
    ASSERT_EQ(run({"write-reg", "0x200", "0xDEADBEEF"}).status, 0);
    // The simulator's register store shows that the write landed.
    EXPECT_EQ(server.reg(0x200), 0xDEADBEEFu);
    Result r = run({"read-reg", "0x200"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0xDEADBEEF\n");

    ASSERT_EQ(run({"write-sensor-reg", "0x3012", "1000"}).status, 0);
    EXPECT_EQ(server.sensorReg(0x3012), 1000u);
    r = run({"read-sensor-reg", "0x3012", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    // 12306 is 0x3012 in decimal.
    EXPECT_EQ(r.out, "{\"address\":12306,\"value\":1000}\n");
}

TEST_F(Qvispctl, ConfigurationDownloadAndUpload) {
    const std::string down = dir + "/down.cfg";
    Result r = run({"download-cfg", down});
    ASSERT_EQ(r.status, 0) << r.err;
    // The saved file must equal the simulator's text byte for byte.
    EXPECT_EQ(readFile(down), server.cfgText());

    const std::string up = dir + "/up.cfg";
    const std::string text = "[INFO]\nISP=ISP610\nsensor=lab\n[AE]\ntarget=40\n";
    std::ofstream(up, std::ios::binary) << text;
    r = run({"upload-cfg", up});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(server.cfgText(), text);

    // A file of the other chip is refused before anything is sent.
    const std::string other = dir + "/other.cfg";
    std::ofstream(other, std::ios::binary) << "[INFO]\nISP=ISP618\n";
    // Requests are cleared first, so the check covers only this upload.
    server.clearRequests();
    r = run({"upload-cfg", other});
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_TRUE(server.requests(0x4004690F).empty());
}

TEST_F(Qvispctl, GrabSavesOneFrame) {
    const std::string path = dir + "/frame.raw";
    Result r = run({"grab", path});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "64x32\n");
    // 64 x 32 pixels at 2 bytes each is 4096 bytes.
    EXPECT_EQ(readFile(path).size(), 64u * 32u * 2u);
    EXPECT_EQ(server.requests(0x80046908).size(), 1u);
}

TEST_F(Qvispctl, GrabSavesA24BitPicture) {
    const std::string path = dir + "/frame.bmp";
    Result r = run({"grab", path});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string bmp = readFile(path);
    ASSERT_GE(bmp.size(), 54u);
    // Reads a little-endian field of the given byte width.
    auto le = [&](std::size_t off, int bytes) {
        std::uint32_t v = 0;
        for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | std::uint8_t(bmp[off + std::size_t(i)]);
        return v;
    };
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(le(18, 4), 64u);
    // A negative height marks top-down rows, so only the size of the height is compared.
    EXPECT_EQ(std::int32_t(le(22, 4)) < 0 ? -std::int32_t(le(22, 4)) : std::int32_t(le(22, 4)), 32);
    EXPECT_EQ(le(28, 2), 24u);

    // Raw Bayer output cannot become a picture; the raw bytes still can be saved.
    server.setReg(0x0C, 0x7000);
    r = run({"grab", dir + "/bayer.png"});
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_EQ(run({"grab", dir + "/bayer.raw"}).status, 0);
    // A .gif name is refused.
    EXPECT_NE(run({"grab", dir + "/frame.gif"}).status, 0);
}
