// The transport and the device class against a camera that answers with any
// bytes at all: status blocks, register answers, frame sizes and frames,
// configuration files. Nothing may crash, overflow a buffer or hang; every
// request either succeeds or fails.
//
// Input: a 16-bit little-endian length, that many bytes the camera sends on
// the command connection, then what it sends on the image connection. The
// camera then hangs up, so a request waiting for more fails at once.
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzzinput.h"
#include "link/deviceqv5310.h"

namespace {

constexpr std::uint32_t kFrameBufferBytes = 64 * 32 * 2;
constexpr int kIoTimeoutMs = 200;  // the camera has hung up: nothing waits this long

// One connection: the tool's end adopted by `conn`, the camera's end holding
// `answers` and then closed for writing. Returns the camera's end.
int connect(qv::SocketConnection& conn, bool blocking, std::string_view answers) {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) std::abort();
    int size = 1 << 20;
    ::setsockopt(sv[1], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    for (std::size_t done = 0; done < answers.size();) {
        const ssize_t n = ::send(sv[1], answers.data() + done, answers.size() - done, MSG_NOSIGNAL);
        if (n <= 0) std::abort();
        done += std::size_t(n);
    }
    ::shutdown(sv[1], SHUT_WR);
    conn.adopt(sv[0], blocking, kIoTimeoutMs);
    return sv[1];
}

const std::string& cfgPath() {
    static const std::string path = [] {
        char tmpl[] = "/dev/shm/fuzz_link_XXXXXX";
        const int fd = ::mkstemp(tmpl);
        if (fd >= 0) ::close(fd);
        return std::string(tmpl);
    }();
    return path;
}

void runRequests(qv::TMyIspDevQV5310& dev) {
    dev.Open("");
    int w = 0, h = 0;
    dev.GetFrameSize(w, h);
    std::vector<std::uint8_t> frame(kFrameBufferBytes);
    dev.GrabFrame(frame.data(), kFrameBufferBytes);
    dev.GrabFrame(frame.data(), kFrameBufferBytes);
    std::uint32_t v = 0;
    dev.ReadReg(0x10, v);
    dev.ReadSensorReg(0x3012, v);
    qv::RegList list;
    for (std::uint32_t a : {0x08u, 0x0Cu, 0x10u}) list.add(a);
    dev.ReadRegList(list.data(), list.byteLength());
    dev.DownloadCfg(cfgPath());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qv::SetNotifier([](const std::string&, const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::fuzz::Input in(data, size);
    const std::uint32_t commandBytes = in.byte() | (std::uint32_t(in.byte()) << 8);
    const std::string_view command = in.bytes(commandBytes);
    const std::string_view image = in.rest();

    qv::SocketConnection cmd, img;
    const int cameraCmd = connect(cmd, true, command);
    const int cameraImg = connect(img, false, image);
    std::atomic<bool> connected{true};
    qv::TMyIspDevQV5310 dev;
    dev.setConnections(&img, &cmd);
    dev.setConnectedFlag(&connected);
    qv::SetTagCounter(1);  // tags the input can know
    runRequests(dev);
    cmd.close();
    img.close();
    ::close(cameraCmd);
    ::close(cameraImg);
    return 0;
}
