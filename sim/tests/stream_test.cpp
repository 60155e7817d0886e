// The simulator's network stream: what it answers over HTTP and that it keeps
// streaming while the output is raw.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sim/server.h"
#include "sim/streamserver.h"

using namespace qv::sim;

namespace {

// Every MPEG-TS packet is 188 bytes long and begins with the sync byte 0x47; the test checks each
// packet boundary for that byte.
constexpr std::uint8_t kTsSync = 0x47;
constexpr std::size_t kTsPacket = 188;

// Sends `request` and reads until `want` bytes came or the peer closed.
std::string Exchange(std::uint16_t port, const std::string& request, std::size_t want = 1 << 20) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The 5-second receive timeout bounds each recv, so a server that stops sending ends the loop
    // instead of hanging the test. MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string got;
    // got can pass want by up to 4095 bytes, because the size is checked before each recv, not
    // after it.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
        char buf[4096];
        ssize_t n;
        while (got.size() < want && (n = ::recv(fd, buf, sizeof buf, 0)) > 0) got.append(buf, std::size_t(n));
    }
    ::close(fd);
    return got;
}

struct StreamServerTest : ::testing::Test {
    void SetUp() override {
        Options o;
        o.width = 64;
        o.height = 32;
        server = std::make_unique<Server>(o);
        ASSERT_TRUE(server->start(0));
        // The stream serves the server's camera, so register writes to the server change what it
        // streams. Start(0) picks a free port.
        stream = std::make_unique<StreamServer>(server->camera());
        std::string error;
        ASSERT_TRUE(stream->Start(0, error)) << error;
    }
    std::unique_ptr<Server> server;
    std::unique_ptr<StreamServer> stream;
};

}  // namespace

TEST_F(StreamServerTest, AnswersOnlyTheLivePath) {
    struct Case {
        const char* request;
        const char* status;
    } cases[] = {
        {"GET /live/ch00_0 HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200 OK"},
        {"GET /live/ch00_0?x=1 HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK"},
        {"GET /live/ch01_0 HTTP/1.1\r\n\r\n", "HTTP/1.1 404"},
        {"GET /../etc/passwd HTTP/1.1\r\n\r\n", "HTTP/1.1 404"},
        {"POST /live/ch00_0 HTTP/1.1\r\n\r\n", "HTTP/1.1 405"},
        {"garbage\r\n\r\n", "HTTP/1.1 400"},
    };
    for (const auto& c : cases) {
        // Only the first 64 bytes are wanted, which is enough for the status line.
        const std::string got = Exchange(stream->port(), c.request, 64);
        // rfind at position 0 acts as a starts-with test.
        EXPECT_EQ(got.rfind(c.status, 0), 0u) << c.request << " -> " << got.substr(0, 40);
    }
}

TEST_F(StreamServerTest, SendsMpegTsAndKeepsStreamingWhileTheOutputIsRaw) {
    const std::string request = "GET /live/ch00_0 HTTP/1.1\r\n\r\n";
    // 8 KiB covers the headers and over 40 packets.
    std::string got = Exchange(stream->port(), request, 8 * 1024);
    const std::size_t body = got.find("\r\n\r\n") + 4;
    ASSERT_GT(got.size(), body + 4 * kTsPacket);
    for (std::size_t i = body; i + kTsPacket <= got.size(); i += kTsPacket) ASSERT_EQ(std::uint8_t(got[i]), kTsSync) << i;

    // 7u << 12 is the same 0x7000 that the server test writes to 0x0C for raw output.
    server->setReg(0x0C, 7u << 12);  // raw Bayer output: the stream repeats its last picture
    const auto before = stream->picturesRendered();
    got = Exchange(stream->port(), request, 4 * 1024);
    EXPECT_GT(got.size(), body + kTsPacket);
    // The count of pictures still rises, so the stream keeps producing while the output is raw.
    EXPECT_GT(stream->picturesRendered(), before);
}
