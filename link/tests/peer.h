#pragma once
// A scripted camera on the far end of a socket pair, for transport tests that
// need answers the simulator would never give.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "link/socketinf.h"

namespace qv::test {

class Peer {
public:
    // Runs script(fd) on its own thread with the camera's end of the pair.
    explicit Peer(std::function<void(Peer&)> script) {
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) std::abort();
        hostFd = sv[0];
        fd = sv[1];
        thread_ = std::thread([this, s = std::move(script)] { s(*this); });
    }
    ~Peer() {
        join();
        closeFd();
    }
    void join() {
        if (thread_.joinable()) thread_.join();
    }
    void closeFd() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

    bool readExact(void* buf, std::size_t len) {
        auto* p = static_cast<std::uint8_t*>(buf);
        while (len > 0) {
            ssize_t n = ::recv(fd, p, len, 0);
            if (n <= 0) return false;
            p += n;
            len -= std::size_t(n);
        }
        return true;
    }
    bool writeAll(const void* buf, std::size_t len) {
        const auto* p = static_cast<const std::uint8_t*>(buf);
        while (len > 0) {
            ssize_t n = ::send(fd, p, len, MSG_NOSIGNAL);
            if (n <= 0) return false;
            p += n;
            len -= std::size_t(n);
        }
        return true;
    }
    // Reads one command block and its outgoing data phase (directions 1, 3).
    bool readRequest(CommandBlock& cb, std::vector<std::uint8_t>& data) {
        std::uint8_t raw[kCommandBlockSize];
        if (!readExact(raw, sizeof raw)) return false;
        cb = DecodeCommandBlock(raw);
        rawBlocks.emplace_back(raw, raw + sizeof raw);
        data.assign(cb.direction == kDirFromCamera ? 0 : cb.length, 0);
        return readExact(data.data(), data.size());
    }
    bool writeStatus(std::uint32_t tag, std::int32_t status, std::uint32_t signature = kCswSignature) {
        StatusBlock s;
        s.signature = signature;
        s.tag = tag;
        s.status = status;
        std::uint8_t raw[kStatusBlockSize];
        EncodeStatusBlock(s, raw);
        return writeAll(raw, sizeof raw);
    }

    int hostFd = -1;  // the tool's end; hand it to SocketConnection::adopt
    int fd = -1;      // the camera's end
    std::vector<std::vector<std::uint8_t>> rawBlocks;  // command blocks as received

private:
    std::thread thread_;
};

// Records every message the link layer shows.
struct Messages {
    struct Shown {
        std::string text, caption;
    };
    std::vector<Shown> shown;
    Messages() {
        SetNotifier([this](const std::string& t, const std::string& c) { shown.push_back({t, c}); });
    }
    ~Messages() { SetNotifier({}); }
};

}  // namespace qv::test
