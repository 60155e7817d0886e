// qvispctl gamma, drc and awb: the analysis commands run as a program.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The exit status, which stays -1 unless the child exited normally, and the child's stdout.
struct RunResult {
    int status = -1;
    std::string out;
};

// Each test gets its own folder under the system temp directory. SetUp makes it and TearDown
// removes it with its contents.
class QvispctlAnalysis : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so afterwards tmpl holds the folder name.
        std::string tmpl = (std::filesystem::temp_directory_path() / "qvclian1XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // Runs qvispctl with an argument list (no shell); stdout is gathered,
    // stderr goes to a file.
    RunResult qvispctl(std::vector<std::string> args) {
        // The binary becomes argv[0], and execv runs it with no shell and no PATH search.
        args.insert(args.begin(), QVISPCTL_PATH);
        int pipeFd[2];
        if (::pipe(pipeFd) != 0) std::abort();
        const std::string errFile = path("stderr.txt");
        pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(pipeFd[1], 1);
            ::close(pipeFd[0]);
            // Each run rewrites stderr.txt. If the redirect fails the child exits 126, while a
            // failed execv exits 127.
            if (!std::freopen(errFile.c_str(), "w", stderr)) ::_exit(126);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(pipeFd[1]);
        RunResult r;
        char buf[4096];
        // Reads until every write end of the pipe is closed, which happens once the child exits.
        for (ssize_t n; (n = ::read(pipeFd[0], buf, sizeof buf)) > 0;) r.out.append(buf, std::size_t(n));
        ::close(pipeFd[0]);
        int st = 0;
        ::waitpid(pid, &st, 0);
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        return r;
    }

    static std::string read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void write(const std::string& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary) << bytes;
    }

    std::string dir_;
};

}  // namespace

TEST_F(QvispctlAnalysis, GammaTableOfTheDefaultManualCurve) {
    auto r = qvispctl({"gamma", "table", "--format", "manual", "--gamma", "22"});
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\"value\":[27,38,45,52,57,62,67,71,86,98,109,119,136,151,164,176,187,197,207,216,224,233,240,"
                         "248,249,250,251,251,252,253,254,255]"),
              std::string::npos);
    // The whole 32-entry table is matched in one search.
    EXPECT_NE(r.out.find("{\"address\":996,\"value\":201984000}"), std::string::npos);  // 0x0C0A0800
    // A zero gamma, and an srgb request with two --controls values, must each end non-zero.
    EXPECT_NE(qvispctl({"gamma", "table", "--gamma", "0"}).status, 0);
    EXPECT_NE(qvispctl({"gamma", "table", "--format", "srgb", "--controls", "100,10"}).status, 0);
}

TEST_F(QvispctlAnalysis, GammaLoadReadsTheSection) {
    const std::string cfg = path("g.cfg");
    // An LF-only file holding just the QV_WDR section.
    write(cfg, "[QV_WDR]\nVirtualType=0\nVirtualGamma=18\n");
    auto r = qvispctl({"gamma", "load", cfg, "--section", "QV_WDR"});
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\"type\":0,\"format\":\"bt709\",\"gamma\":18"), std::string::npos) << r.out.substr(0, 200);
    EXPECT_NE(qvispctl({"gamma", "load", path("none.cfg")}).status, 0);
}

TEST_F(QvispctlAnalysis, DrcBackgroundWindowAndApply) {
    auto r = qvispctl({"drc", "bgwin", "--imgW", "1280", "--imgH", "720", "--bghno", "6", "--bgvno", "6"});
    ASSERT_EQ(r.status, 0);
    // 0x007700CD and 0x03017866
    EXPECT_NE(r.out.find("\"reg928\":7798989,\"reg932\":50428006,\"error\":null"), std::string::npos) << r.out;
    r = qvispctl({"drc", "apply", "--chip", "5320", "--width", "16", "--fDelta", "0.01"});
    ASSERT_EQ(r.status, 0);
    // Only the register at address 936 with value 48 is pinned.
    EXPECT_NE(r.out.find("\"address\":936,\"value\":48"), std::string::npos);
    EXPECT_NE(qvispctl({"drc", "apply", "--fDelta", "0"}).status, 0);
    // Width 14 is refused, although 16 is accepted above.
    EXPECT_NE(qvispctl({"drc", "apply", "--width", "14"}).status, 0);
}

TEST_F(QvispctlAnalysis, AwbAnalyseFromASamplesFile) {
    const std::string s = path("s.json");
    // Three samples at slots 2, 7 and 12, all with g at 100.
    write(s, R"({"samples":[{"slot":2,"r":140,"g":100,"b":50},{"slot":7,"r":100,"g":100,"b":80},)"
             R"({"slot":12,"r":80,"g":100,"b":110}]})");
    auto r = qvispctl({"awb", "analyse", s, "--mode", "0"});
    ASSERT_EQ(r.status, 0);
    // Only the first two texts are pinned.
    EXPECT_NE(r.out.find("\"texts\":[\"245\",\"15\","), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"applyAll\":[{\"address\":748,"), std::string::npos);
    // The same file is overwritten with an empty list and then with broken JSON, and each must
    // fail.
    write(s, "{\"samples\":[]}");
    EXPECT_NE(qvispctl({"awb", "analyse", s}).status, 0);
    write(s, "{not json");
    EXPECT_NE(qvispctl({"awb", "analyse", s}).status, 0);
}
