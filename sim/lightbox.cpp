#include "sim/lightbox.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "sim/colour.h"

namespace qv::sim {

namespace {

constexpr std::uint8_t kStart = 0x5A, kEnd = 0x03, kAck = 0xA5;
constexpr std::size_t kMaxPacket = 64;
constexpr float kChannelKelvin[4] = {2700, 4000, 6500, 9000};
constexpr float kNormalTotal = 400;  // the total level that gives the lab's normal light
constexpr float kMinKelvin = 2000, kMaxKelvin = 10000;

enum Command : std::uint8_t { kInit = 1, kStatus = 2, kLevels = 3 };

// McCamy's approximation of the colour temperature of a chromaticity.
float cctOf(float x, float y) {
    const float n = (x - 0.3320f) / (0.1858f - y);
    return 449.0f * n * n * n + 3525.0f * n * n + 6823.3f * n + 5520.33f;
}

}  // namespace

BoxLight boxLight(const BoxLevels& levels) {
    // Each channel adds luminance in proportion to its level; the tristimulus
    // values add, which mixes the chromaticities.
    double X = 0, Y = 0, Z = 0;
    for (int c = 0; c < 4; ++c) {
        const double w = std::max(0, levels[std::size_t(c)]);
        float x, y;
        cctToXy(kChannelKelvin[c], x, y);
        X += w * x / y;
        Y += w;
        Z += w * (1 - x - y) / y;
    }
    if (Y <= 0) return {};
    const double s = X + Y + Z;
    const float k = cctOf(float(X / s), float(Y / s));
    return {std::clamp(k, kMinKelvin, kMaxKelvin), float(Y / kNormalTotal)};
}

void LightBoxProtocol::drop(std::size_t n) { buf_.erase(buf_.begin(), buf_.begin() + std::ptrdiff_t(n)); }

bool LightBoxProtocol::take(std::vector<std::uint8_t>& out) {
    auto bad = [this](std::size_t n) {
        drop(n);
        ++malformed_;
        if (onMalformed) onMalformed();
        return true;
    };
    if (buf_.empty()) return false;
    if (buf_[0] != kStart) {
        // Bytes up to the next start: one malformed packet, unless they are
        // the rest of a start byte already counted as one.
        const auto at = std::find(buf_.begin(), buf_.end(), kStart);
        const bool counted = resync_;
        resync_ = true;
        if (!counted) return bad(std::size_t(at - buf_.begin()));
        drop(std::size_t(at - buf_.begin()));
        return true;
    }
    resync_ = false;
    if (buf_.size() < 2) return false;
    const std::size_t len = buf_[1];
    if (len < 4 || len > kMaxPacket) {
        bad(1);
        resync_ = true;
        return true;
    }
    if (buf_.size() < len) return false;
    const std::uint8_t* p = buf_.data();
    if (p[len - 1] != kEnd || p[2] != 0x01) return bad(len);
    std::uint8_t command = 0;
    if (len == 8 && p[3] == 0x01 && p[4] == 0x00 && p[5] == p[6] && (p[5] == 0x00 || p[5] == 0xFF)) {
        command = kInit;
        initialised_ = true;
    } else if (len == 6 && p[3] == 0x01 && p[4] == 0x01) {
        command = kStatus;
    } else if (len == 14 && p[3] == 0x02 && p[4] == 0x00) {
        command = kLevels;
        BoxLevels l;
        for (int c = 0; c < 4; ++c) l[std::size_t(c)] = p[5 + 2 * c] | (p[6 + 2 * c] << 8);
        if (onLevels) onLevels(l);
    } else {
        return bad(len);
    }
    drop(len);
    out.insert(out.end(), {kAck, 0x00, 0x00, command, 0x00, 0x00, 0x00, kEnd});
    return true;
}

std::vector<std::uint8_t> LightBoxProtocol::feed(const std::uint8_t* bytes, std::size_t n) {
    buf_.insert(buf_.end(), bytes, bytes + n);
    std::vector<std::uint8_t> out;
    while (take(out)) {
    }
    return out;
}

bool LightBoxPty::start(std::string& error) {
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
        error = std::string("openpty: ") + std::strerror(errno);
        return false;
    }
    // Raw bytes both ways: no echo of what the box answers, no line editing.
    termios t{};
    ::tcgetattr(slave_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave_, TCSANOW, &t);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    // The slave stays open here too: a tool that closes the port and opens it
    // again finds the box as it left it, and the master never sees a hang-up.
    path_ = name;
    running_ = true;
    thread_ = std::thread([this] { loop(); });
    return true;
}

void LightBoxPty::stop() {
    if (!running_.exchange(false)) return;
    if (thread_.joinable()) thread_.join();
    ::close(master_);
    ::close(slave_);
    master_ = slave_ = -1;
}

void LightBoxPty::loop() {
    std::uint8_t chunk[256];
    while (running_) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0 || !(p.revents & POLLIN)) continue;
        const ssize_t n = ::read(master_, chunk, sizeof chunk);
        if (n <= 0) continue;
        const std::vector<std::uint8_t> reply = protocol_.feed(chunk, std::size_t(n));
        std::size_t off = 0;
        while (off < reply.size()) {
            const ssize_t w = ::write(master_, reply.data() + off, reply.size() - off);
            if (w <= 0) break;
            off += std::size_t(w);
        }
    }
}

}  // namespace qv::sim
