/*
 * A test-side host of the camera protocol over a loopback TCP socket. Each exchange sends a
 * command block carrying a fresh tag, the code, the direction and a length, then for directions 1
 * and 3 the payload; it reads the returned data for directions 2 and 3, and always reads a status
 * block last. A reply counts as good only when every byte moved and the status echoes the
 * signature and the tag just sent, with a status other than -1. Tags start at 100 and rise by one
 * each exchange.
 */
#pragma once
// A minimal host side of the camera protocol for the simulator's own tests.
// Deliberately independent of link/: the simulator is checked against the
// wire format, not against the tool's implementation of it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "sim/protocol.h"

namespace qv::sim::test {

class Client {
public:
    Client() = default;
    explicit Client(std::uint16_t port) { connectTo(port); }
    ~Client() { close(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connectTo(std::uint16_t port) {
        // Closing first lets a Client reconnect without leaking its old socket.
        close();
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // If socket() failed, fd_ is -1 and connect fails too, so this branch also covers that
        // case.
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0) {
            close();
            return false;
        }
        // Turns off Nagle's delay so the small command blocks go out at once.
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        timeval tv{5, 0};  // a broken server fails the test instead of hanging it
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        return true;
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    bool ok() const { return fd_ >= 0; }

    struct Reply {
        // Stays false after any short send or receive; status and data are then incomplete.
        bool io = false;  // every byte moved
        StatusBlock status;
        std::vector<std::uint8_t> data;
        bool good(std::uint32_t tag) const {
            return io && status.signature == kStatusSignature && status.tag == tag && status.status != -1;
        }
    };

    // One exchange; `out` is sent for directions 1 and 3, `len` bytes come back
    // for directions 2 and 3.
    Reply exchange(std::uint32_t code, std::uint32_t dir, const std::vector<std::uint8_t>& out,
                   std::uint32_t len) {
        Reply r;
        CommandBlock cb;
        // lastTag_ records the tag sent so good() can check that the status echoes it.
        cb.tag = lastTag_ = tag_++;
        cb.code = code;
        cb.direction = dir;
        cb.length = len;
        std::uint8_t b[kCommandBlockSize];
        cb.write(b);
        if (!sendAll(b, sizeof b)) return r;
        // Sends the first len bytes of out, so out must hold at least len bytes.
        if ((dir == 1 || dir == 3) && len && !sendAll(out.data(), len)) return r;
        if (dir == 2 || dir == 3) {
            // In direction 3 the same len both goes out and comes back.
            r.data.resize(len);
            if (len && !recvAll(r.data.data(), len)) return r;
        }
        std::uint8_t st[kStatusBlockSize];
        if (!recvAll(st, sizeof st)) return r;
        r.status = StatusBlock::parse(st);
        r.io = true;
        return r;
    }
    bool write(std::uint32_t code, const std::vector<std::uint8_t>& data) {
        return exchange(code, 1, data, std::uint32_t(data.size())).good(lastTag_);
    }
    // le({v}) gives the four little-endian bytes of v.
    bool write32(std::uint32_t code, std::uint32_t v) { return write(code, le({v})); }
    bool read(std::uint32_t code, std::vector<std::uint8_t>& data, std::uint32_t len) {
        Reply r = exchange(code, 2, {}, len);
        data = r.data;
        return r.good(lastTag_);
    }
    bool read32(std::uint32_t code, std::uint32_t& v) {
        std::vector<std::uint8_t> d;
        // Fails unless the exchange is good; v is then left as it was.
        if (!read(code, d, 4)) return false;
        v = getLe32(d.data());
        return true;
    }
    bool writeRead(std::uint32_t code, std::vector<std::uint8_t>& data) {
        Reply r = exchange(code, 3, data, std::uint32_t(data.size()));
        data = r.data;
        return r.good(lastTag_);
    }
    // A frame as the tool fetches it: size request, then grab.
    bool grab(const ChipCodes& c, std::vector<std::uint8_t>& frame) {
        std::uint32_t n = 0;
        if (!read32(c.getFrameSize, n)) return false;
        // The frame size the camera reports is the length requested for the grab.
        return read(c.grabFrame, frame, n);
    }

    std::uint32_t lastTag() const { return lastTag_; }
    // The next exchange uses t, then t + 1 and so on.
    void setTag(std::uint32_t t) { tag_ = t; }
    int fd() const { return fd_; }

    static std::vector<std::uint8_t> le(std::initializer_list<std::uint32_t> words) {
        std::vector<std::uint8_t> v(words.size() * 4);
        std::size_t i = 0;
        // Four bytes per word, in order: le({1024, 1024, 1024}) is 12 bytes.
        for (auto w : words) putLe32(v.data() + 4 * i++, w);
        return v;
    }

    bool sendAll(const std::uint8_t* p, std::size_t n) {
        while (n) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE
            // ending the test process.
            ssize_t r = ::send(fd_, p, n, MSG_NOSIGNAL);
            if (r <= 0) return false;
            p += r;
            n -= std::size_t(r);
        }
        return true;
    }
    bool recvAll(std::uint8_t* p, std::size_t n) {
        while (n) {
            ssize_t r = ::recv(fd_, p, n, 0);
            // 0 means the peer closed and -1 covers the five-second receive timeout, so both fail
            // rather than hang.
            if (r <= 0) return false;
            p += r;
            n -= std::size_t(r);
        }
        return true;
    }

private:
    int fd_ = -1;
    std::uint32_t tag_ = 100;
    std::uint32_t lastTag_ = 0;
};

}  // namespace qv::sim::test
