/*
 * Gives each test its own new folder under the system temp directory, made in SetUp and removed
 * with everything in it in TearDown. qvispctl() runs the binary at QVISPCTL_PATH in a child
 * process and returns its exit status and stdout. The child's stderr goes to stderr.txt in the
 * same folder, and each run overwrites it. path(), read() and write() move whole files in and out
 * of that folder as raw bytes.
 */
#pragma once
// Runs qvispctl as a program in a temporary folder of its own: the fixture the
// command-line tests share.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qv::test {

struct RunResult {
    int status = -1;
    std::string out;
};

class QvispctlRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qvispctlXXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // Runs qvispctl with an argument list (no shell); stdout is gathered,
    // stderr goes to stderr.txt in the folder.
    RunResult qvispctl(std::vector<std::string> args) {
        args.insert(args.begin(), QVISPCTL_PATH);
        int pipeFd[2];
        // If the pipe cannot be made, the whole test binary aborts.
        if (::pipe(pipeFd) != 0) std::abort();
        const std::string errFile = path("stderr.txt");
        pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(pipeFd[1], 1);
            ::close(pipeFd[0]);
            // If stderr cannot be redirected, the child exits with 126 before exec. A failed execv
            // exits with 127, so the two cases can be told apart.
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
        // Only one pipe is read, because stderr goes to a file, so this loop cannot stall on a
        // second full stream.
        for (ssize_t n; (n = ::read(pipeFd[0], buf, sizeof buf)) > 0;) r.out.append(buf, std::size_t(n));
        ::close(pipeFd[0]);
        int st = 0;
        ::waitpid(pid, &st, 0);
        // A child killed by a signal reports -1.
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

}  // namespace qv::test
