/*
 * Serves the simulated camera over loopback TCP. An accept thread hands each connection to its own
 * thread, which reads a command block and its data phase, checks the fault switches, asks Camera
 * for the answer, records the request and sends the data, then the status block. Three mutexes
 * guard the shared state: connMu_ the connection list, recMu_ the request record and faultMu_ the
 * fault switches. Finished connection threads are joined when the next connection arrives, or by
 * stop, which also shuts down the optional control port and the light box pseudo-terminal.
 */
#include "sim/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "sim/listen.h"
#include "sim/model.h"
#include "sim/protocol.h"

namespace qv::sim {

namespace {

// The largest data phase the camera accepts from the host; configuration files
// and register lists are far smaller. A bigger length means a broken peer.
constexpr std::uint32_t kMaxInbound = 64u << 20;
// The record keeps the latest requests; a long streaming session would
// otherwise grow it without end.
constexpr std::size_t kMaxRecord = 500000;

// Source for padding bytes, sent at most 64 KiB per call.
const std::uint8_t kZeros[65536] = {};

// Loops over partial reads and retries when a signal interrupts; a return of 0 (peer closed) or
// any other error gives false.
bool recvAll(int fd, std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        ssize_t r = ::recv(fd, p, n, 0);
        if (r > 0) {
            p += r;
            n -= std::size_t(r);
        } else if (r < 0 && errno == EINTR) {
            continue;
        } else {
            return false;  // closed or broken
        }
    }
    return true;
}

// Sends a list of pieces with as few system calls as the kernel allows.
bool sendVec(int fd, iovec* iov, int cnt) {
    while (cnt > 0) {
        msghdr m{};
        m.msg_iov = iov;
        m.msg_iovlen = std::size_t(cnt);
        ssize_t r = ::sendmsg(fd, &m, MSG_NOSIGNAL);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        std::size_t done = std::size_t(r);
        while (cnt > 0 && done >= iov->iov_len) {
            done -= iov->iov_len;
            ++iov;
            --cnt;
        }
        if (cnt > 0) {
            iov->iov_base = static_cast<std::uint8_t*>(iov->iov_base) + done;
            iov->iov_len -= done;
        }
    }
    return true;
}

}  // namespace

// done is set by the serving thread as its last step, and reapFinished and stop join the thread
// and close fd. index is the connection's accept order, which the request record reports.
struct Server::Conn {
    int fd = -1;
    int index = 0;
    std::thread thread;
    std::atomic<bool> done{false};
};

Server::Server(const Options& options)
    : opt_(options), camera_(std::make_unique<Camera>(options)) {}

Server::~Server() { stop(); }

bool Server::start(std::uint16_t port) {
    if (running_) return true;
    // Without a loaded configuration file there is nothing to serve, so the socket is never opened
    // and error() reports the camera's reason.
    if (!camera_->cfgLoaded()) {
        error_ = camera_->cfgError();
        return false;
    }
    int fd = listenLoopback(port, 16, port_, error_);
    if (fd < 0) return false;
    listenFd_ = fd;
    // running_ must be true before the thread starts, or acceptLoop would leave its loop at once.
    running_ = true;
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return true;
}

bool Server::startControl(std::uint16_t port) {
    if (control_) return true;
    auto c = std::make_unique<ControlServer>([this](const std::string& l) { return camera_->control(l); });
    // The control server is kept only once it has started, so after a failure controlPort() still
    // reads 0 and a later call tries again.
    if (!c->start(port, error_)) return false;
    control_ = std::move(c);
    return true;
}

std::uint16_t Server::controlPort() const { return control_ ? control_->port() : 0; }

bool Server::startLightBox() {
    if (boxPty_) return true;
    box_ = std::make_unique<LightBoxProtocol>();
    // The box's thread reaches the model under the camera's lock.
    box_->onLevels = [this](const BoxLevels& l) { camera_->withModel([&](Model& m) { m.setLightBoxLevels(l); }); };
    // Both callbacks run on the box's thread, so they go through withModel rather than touching
    // the model directly.
    box_->onMalformed = [this] { camera_->withModel([](Model& m) { m.lightBoxMalformed(); }); };
    auto pty = std::make_unique<LightBoxPty>(*box_);
    if (!pty->start(error_)) return false;
    // The model is told a box exists only after the terminal opened; on failure boxPty_ stays
    // empty and a later call builds a new protocol object.
    camera_->withModel([](Model& m) { m.setLightBoxPresent(); });
    boxPty_ = std::move(pty);
    return true;
}

std::string Server::lightBoxPath() const { return boxPty_ ? boxPty_->path() : std::string(); }

void Server::stop() {
    if (boxPty_) {
        boxPty_->stop();
        boxPty_.reset();
    }
    if (control_) {
        control_->stop();
        control_.reset();
    }
    // exchange makes the socket teardown run once, so a stop() followed by the destructor's stop()
    // is harmless.
    if (!running_.exchange(false)) return;
    ::shutdown(listenFd_, SHUT_RDWR);
    // Shutting the listening socket down wakes the blocked accept4, so the join can return.
    if (acceptThread_.joinable()) acceptThread_.join();
    ::close(listenFd_);
    listenFd_ = -1;
    std::vector<std::unique_ptr<Conn>> conns;
    {
        std::lock_guard lk(connMu_);
        // Connections are taken out under the lock and joined outside it; acceptLoop checks
        // running_ under the same lock, so one accepted during stop is closed there rather than
        // added here unseen.
        conns.swap(conns_);
    }
    // Every socket is shut down before any join, so each thread blocked in recv wakes without
    // waiting for the others.
    for (auto& c : conns) ::shutdown(c->fd, SHUT_RDWR);
    for (auto& c : conns) {
        if (c->thread.joinable()) c->thread.join();
        ::close(c->fd);
    }
}

void Server::reapFinished() {
    std::lock_guard lk(connMu_);
    for (auto it = conns_.begin(); it != conns_.end();) {
        // done is set as serve's last step, so this join returns promptly even though connMu_ is
        // held.
        if ((*it)->done) {
            if ((*it)->thread.joinable()) (*it)->thread.join();
            ::close((*it)->fd);
            it = conns_.erase(it);
        } else {
            ++it;
        }
    }
}

void Server::acceptLoop() {
    while (running_) {
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // A failure during stop ends the loop; interruptions and aborted handshakes retry at
            // once, and other errors wait 10 ms so the loop does not spin.
            if (!running_) break;
            if (errno == EINTR || errno == ECONNABORTED) continue;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Finished threads are joined here, one connection late, so conns_ holds only live
        // connections and the ones that ended since the last accept.
        reapFinished();
        auto c = std::make_unique<Conn>();
        c->fd = fd;
        c->index = int(accepted_++);
        Conn* raw = c.get();
        std::lock_guard lk(connMu_);
        if (!running_) {
            ::close(fd);
            break;
        }
        c->thread = std::thread([this, raw] { serve(raw); });
        conns_.push_back(std::move(c));
    }
}

bool Server::sendAnswer(int fd, const std::uint8_t* data, std::size_t dataLen, std::size_t padLen,
                        const std::uint8_t* status) {
    // Only the trickle settings are copied, under the lock, so a change to the faults cannot alter
    // an answer halfway through.
    Faults f;
    {
        std::lock_guard lk(faultMu_);
        f.chunkBytes = faults_.chunkBytes;
        f.chunkDelayUs = faults_.chunkDelayUs;
    }
    if (f.chunkBytes > 0) {
        // Trickle every byte of the answer, data and status alike.
        auto trickle = [&](const std::uint8_t* p, std::size_t n) {
            while (n > 0) {
                // With chunkBytes 5, 12 data bytes go out as 5, 5 and 2, each followed by the
                // pause.
                std::size_t k = std::min(n, f.chunkBytes);
                if (!sendAll(fd, p, k)) return false;
                p += k;
                n -= k;
                if (f.chunkDelayUs > 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(f.chunkDelayUs));
            }
            return true;
        };
        if (dataLen && !trickle(data, dataLen)) return false;
        while (padLen > 0) {
            std::size_t k = std::min(padLen, sizeof kZeros);
            if (!trickle(kZeros, k)) return false;
            padLen -= k;
        }
        return trickle(status, kStatusBlockSize);
    }
    if (padLen == 0) {
        iovec iov[2] = {{const_cast<std::uint8_t*>(data), dataLen},
                        {const_cast<std::uint8_t*>(status), kStatusBlockSize}};
        // Without padding, data and status leave in one sendmsg; an empty data phase sends just
        // the status entry.
        return dataLen ? sendVec(fd, iov, 2) : sendVec(fd, iov + 1, 1);
    }
    if (dataLen && !sendAll(fd, data, dataLen)) return false;
    while (padLen > 0) {
        std::size_t k = std::min(padLen, sizeof kZeros);
        if (!sendAll(fd, kZeros, k)) return false;
        padLen -= k;
    }
    return sendAll(fd, status, kStatusBlockSize);
}

void Server::serve(Conn* c) {
    const int fd = c->fd;
    // Scratch and the input buffer live for the whole connection; the buffer only grows, so a
    // large upload is allocated once.
    Camera::Scratch scratch;
    std::vector<std::uint8_t> in;
    std::uint8_t hdr[kCommandBlockSize];
    while (running_) {
        if (!recvAll(fd, hdr, sizeof hdr)) break;
        CommandBlock cb = CommandBlock::parse(hdr);
        // A wrong signature leaves no way to find where the next block starts, so the connection
        // is dropped.
        if (cb.signature != kCommandSignature) break;  // no way to find the next block
        const bool inbound = cb.direction == kDirToCamera || cb.direction == kDirBoth;
        const bool outbound = cb.direction == kDirToHost || cb.direction == kDirBoth;
        if (inbound && cb.length > kMaxInbound) break;

        bool fail = false, wrongTag = false, wrongSig = false, close = false, cut = false, silent = false;
        std::optional<std::uint32_t> forced;
        {
            std::lock_guard lk(faultMu_);
            // closeAfter is shared by all connections. With 2, the next two requests count it down
            // to 0 and the third is dropped unanswered; resetting it to -1 makes that happen once.
            if (faults_.closeAfter == 0) {
                faults_.closeAfter = -1;
                close = true;
            } else if (faults_.closeAfter > 0) {
                --faults_.closeAfter;
            }
            fail = faults_.failCodes.count(cb.code) > 0;
            wrongTag = faults_.wrongTag;
            wrongSig = faults_.wrongSignature;
            cut = faults_.cutCodes.count(cb.code) > 0;
            silent = faults_.silent;
            if (auto it = faults_.answer32.find(cb.code); it != faults_.answer32.end()) forced = it->second;
        }
        if (close) break;

        if (inbound) {
            if (in.size() < cb.length) in.resize(cb.length);
            // The data phase is read even when no answer follows, so the stream stays aligned on
            // the next command block.
            if (cb.length && !recvAll(fd, in.data(), cb.length)) break;
        }
        // A silent request is also left out of the record.
        if (silent) continue;  // a camera that hangs: the request is taken and never answered
        Camera::Result res;
        std::uint8_t forcedBytes[4];
        // A failing code wins over a pinned answer, and a pinned answer wins over the camera,
        // which is then not asked at all.
        if (fail) {
            res.status = -1;
        } else if (forced) {
            putLe32(forcedBytes, *forced);
            res.data = forcedBytes;
            res.size = sizeof forcedBytes;
        } else {
            res = camera_->handle(cb.code, cb.direction, in.data(), cb.length, scratch);
        }

        {
            Request r;
            r.connection = c->index;
            r.tag = cb.tag;
            r.code = cb.code;
            r.argument = cb.argument;
            r.direction = cb.direction;
            r.length = cb.length;
            // Only cb.length bytes are copied, since the buffer may be larger after an earlier
            // request.
            if (inbound) r.payload.assign(in.begin(), in.begin() + cb.length);
            r.status = res.status;
            std::lock_guard lk(recMu_);
            // The oldest entry goes first, so the record holds at most kMaxRecord requests.
            if (record_.size() >= kMaxRecord) record_.pop_front();
            record_.push_back(std::move(r));
        }

        StatusBlock sb;
        sb.tag = wrongTag ? cb.tag + 1 : cb.tag;
        sb.status = res.status;
        if (wrongSig) sb.signature = 0x12345678u;
        std::uint8_t st[kStatusBlockSize];
        sb.write(st);
        std::size_t dataLen = 0, padLen = 0;
        if (outbound) {
            // The answer is cut to the length the host asked for, and any shortfall is padded with
            // zeros: asking 16 bytes of a 4-byte answer sends 4 data bytes and 12 zeros. Requests
            // to the camera only get just the status block.
            dataLen = std::min<std::size_t>(res.data ? res.size : 0, cb.length);
            padLen = cb.length - dataLen;
        }
        if (cut) {  // the connection drops in the middle of the answer
            sendAll(fd, res.data, dataLen / 2);
            break;
        }
        if (!sendAnswer(fd, res.data, dataLen, padLen, st)) break;
    }
    ::shutdown(fd, SHUT_RDWR);
    c->done = true;
}

std::vector<Request> Server::requests() const {
    std::lock_guard lk(recMu_);
    // A copy taken under the lock, so callers may read it while connections keep appending.
    return {record_.begin(), record_.end()};
}

std::vector<Request> Server::requests(std::uint32_t code) const {
    std::lock_guard lk(recMu_);
    std::vector<Request> out;
    for (const auto& r : record_)
        if (r.code == code) out.push_back(r);
    return out;
}

void Server::clearRequests() {
    std::lock_guard lk(recMu_);
    record_.clear();
}

std::optional<std::int32_t> Server::value32(std::uint32_t code) const {
    auto v = camera_->value(code);
    // The first 4 bytes are read little-endian; a missing or shorter value gives nullopt.
    if (!v || v->size() < 4) return std::nullopt;
    return std::int32_t(getLe32(v->data()));
}

std::string Server::cfgText() const {
    auto b = camera_->cfg();
    return std::string(b.begin(), b.end());
}

Faults Server::faults() const {
    std::lock_guard lk(faultMu_);
    return faults_;
}
void Server::setFaults(const Faults& f) {
    std::lock_guard lk(faultMu_);
    // The whole set is replaced, including the closeAfter countdown.
    faults_ = f;
}
void Server::failCode(std::uint32_t code, bool fail) {
    std::lock_guard lk(faultMu_);
    if (fail)
        faults_.failCodes.insert(code);
    else
        faults_.failCodes.erase(code);
}

}  // namespace qv::sim
