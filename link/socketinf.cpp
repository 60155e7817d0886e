/*
 * Carries framed camera requests over TCP. It packs the two little-endian wire records and routes
 * messages through a replaceable notifier. SocketConnection wraps one socket: an atomic
 * descriptor, a count of calls in progress and a slot for a broken descriptor let close() run on
 * another thread while a call is still using the socket. transferLoop drives sendSome/receiveSome
 * until every byte has moved or the budget of empty calls runs out; SendAll, ReceiveAll and
 * ReceiveDiscard sit on it. The Cmd* requests send a command block with a fresh tag, run the data
 * phase, then check the status block's signature and tag. A break seen inside a call closes the
 * connection, and the error handler runs after the call; LinkSession uses it to clear `connected`.
 */
#include "link/socketinf.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace qv {

namespace {

// Least significant byte first, for example 0x01020304 is stored as 04 03 02 01.
void putU32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

std::uint32_t getU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

// Guards g_notifier only; Notify copies it under the lock and calls the copy after releasing it.
std::mutex g_notifierMutex;
Notifier g_notifier;

// Starts at 0 and wraps from 0xFFFFFFFF to 0 through unsigned arithmetic.
std::atomic<std::uint32_t> g_tagCounter{0};

std::string errnoText(const char* what, int err) {
    return std::string(what) + ": " + std::strerror(err);
}

// Returns false when either fcntl fails; the callers in this file ignore the result.
bool setNonBlocking(int fd, bool nonBlocking) {
    int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0) return false;
    flags = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return ::fcntl(fd, F_SETFL, flags) == 0;
}

void setIoTimeouts(int fd, int ms) {
    timeval tv{};
    // Splits milliseconds into a timeval, for example 1500 gives 1 s and 500000 µs.
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

}  // namespace

// ---------------------------------------------------------------------------

void EncodeCommandBlock(const CommandBlock& b, std::uint8_t out[kCommandBlockSize]) {
    // Six 32-bit fields at offsets 0, 4, 8, 12, 16 and 20 fill the 24-byte block.
    putU32(out + 0, b.signature);
    putU32(out + 4, b.tag);
    putU32(out + 8, b.code);
    putU32(out + 12, b.argument);
    putU32(out + 16, b.direction);
    putU32(out + 20, b.length);
}

CommandBlock DecodeCommandBlock(const std::uint8_t in[kCommandBlockSize]) {
    CommandBlock b;
    b.signature = getU32(in + 0);
    b.tag = getU32(in + 4);
    b.code = getU32(in + 8);
    b.argument = getU32(in + 12);
    b.direction = getU32(in + 16);
    b.length = getU32(in + 20);
    return b;
}

void EncodeStatusBlock(const StatusBlock& b, std::uint8_t out[kStatusBlockSize]) {
    putU32(out + 0, b.signature);
    putU32(out + 4, b.tag);
    putU32(out + 8, std::uint32_t(b.status));
}

StatusBlock DecodeStatusBlock(const std::uint8_t in[kStatusBlockSize]) {
    StatusBlock b;
    b.signature = getU32(in + 0);
    b.tag = getU32(in + 4);
    // The raw word is reinterpreted as signed, so 0xFFFFFFFF on the wire reads as the failure
    // value -1.
    b.status = std::int32_t(getU32(in + 8));
    return b;
}

// ---------------------------------------------------------------------------

void SetNotifier(Notifier n) {
    std::lock_guard<std::mutex> lock(g_notifierMutex);
    g_notifier = std::move(n);
}

void Notify(const std::string& text, const std::string& caption) {
    Notifier n;
    {
        std::lock_guard<std::mutex> lock(g_notifierMutex);
        // Calling the copy outside the lock lets a notifier call SetNotifier, or block on a
        // dialog, without holding g_notifierMutex.
        n = g_notifier;
    }
    if (n) {
        n(text, caption);
    } else {
        // Texts may end in "\n" already; print one line either way.
        std::string t = text;
        while (!t.empty() && t.back() == '\n') t.pop_back();
        // For example, text "x\n\n" with caption "Fail" prints "Fail: x".
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), t.c_str());
    }
}

// ---------------------------------------------------------------------------

SocketConnection::~SocketConnection() { close(); }

bool SocketConnection::open(const std::string& host, std::uint16_t port, bool blocking,
                            int connectTimeoutMs) {
    // Releases any previous descriptor, including a broken one still waiting for release, before a
    // new socket is made.
    close();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lastError_.clear();
    }
    auto setError = [this](const std::string& e) {
        std::lock_guard<std::mutex> lock(mutex_);
        lastError_ = e;
        return false;
    };

    addrinfo hints{};
    // Only IPv4 addresses are resolved.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    const std::string service = std::to_string(port);
    int gai = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &res);
    if (gai != 0 || !res) return setError("cannot resolve " + host + ": " + ::gai_strerror(gai));

    // Holds the reason from the last address tried, since each failure overwrites it.
    std::string error = "cannot connect to " + host + ":" + service;
    int fd = -1;
    for (addrinfo* ai = res; ai; ai = ai->ai_next) {
        fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) {
            error = errnoText("socket", errno);
            continue;
        }
        // Non-blocking during connect so that poll can bound the wait; adopt() sets the final mode
        // afterwards.
        setNonBlocking(fd, true);
        int rc = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int pr;
            do {
                // Each EINTR restarts poll with the full time-out.
                pr = ::poll(&p, 1, connectTimeoutMs);
            } while (pr < 0 && errno == EINTR);
            if (pr == 0) {
                error = "connection to " + host + ":" + service + " timed out";
                rc = -1;
                errno = ETIMEDOUT;
            } else {
                // SO_ERROR carries the result of the finished asynchronous connect.
                int soerr = 0;
                socklen_t sl = sizeof soerr;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soerr, &sl);
                rc = soerr == 0 ? 0 : -1;
                if (soerr) error = "cannot connect to " + host + ":" + service + ": " + std::strerror(soerr);
            }
        } else if (rc != 0) {
            error = "cannot connect to " + host + ":" + service + ": " + std::strerror(errno);
        }
        // The first address that connects wins; every failed socket is closed before the next
        // address is tried.
        if (rc == 0) break;
        ::close(fd);
        fd = -1;
    }
    ::freeaddrinfo(res);
    if (fd < 0) return setError(error);

    // TCP_NODELAY sends the small command blocks at once instead of holding them back to coalesce.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (!blocking) {
        // Room for a whole frame in flight keeps the number of socket calls per
        // frame low.
        int big = 8 << 20;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    }
    // Gets the default I/O time-out of kCommandIoTimeoutMs, which only blocking connections use.
    return adopt(fd, blocking);
}

bool SocketConnection::adopt(int fd, bool blocking, int ioTimeoutMs) {
    close();
    if (fd < 0) return false;
    // Image connections become non-blocking; only blocking ones get the receive and send
    // time-outs.
    setNonBlocking(fd, !blocking);
    if (blocking) setIoTimeouts(fd, ioTimeoutMs);
    blocking_ = blocking;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lastError_.clear();
    }
    // Stored last, so the connection turns active only after its mode and error state are set.
    fd_.store(fd);
    return true;
}

// The connection may be closed from another thread than the one using it
// (the GUI closes the image connection while the reading thread may still be
// in a call). The descriptor number is only released once no call holds it,
// so a reconnect can never hand the old number to the reading thread.
void SocketConnection::close() {
    // From here on a new Use sees -1. A call that already took the number is woken by shutdown and
    // counted in users_.
    int fd = fd_.exchange(-1);
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);  // wakes a blocked call at once
    while (users_.load() != 0) std::this_thread::yield();
    if (fd >= 0) ::close(fd);
    // Releases the descriptor that fail() kept allocated.
    int z = zombie_.exchange(-1);
    if (z >= 0) ::close(z);
}

std::string SocketConnection::lastError() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastError_;
}

void SocketConnection::setErrorHandler(ErrorHandler h) {
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = std::move(h);
}

bool SocketConnection::fail(const std::string& reason) {
    // The exchange lets only one of a racing close() or fail() see the descriptor, so a break is
    // reported at most once.
    int fd = fd_.exchange(-1);
    if (fd < 0) return false;  // already closed (maybe by close()): nothing to report
    // Called from inside a socket call: keep the number allocated until the
    // next close/open releases it (see close()).
    ::shutdown(fd, SHUT_RDWR);
    // A single slot is kept, so an older broken descriptor is closed here; no call can still hold
    // it, since fd_ had already moved on.
    int old = zombie_.exchange(fd);
    if (old >= 0) ::close(old);
    std::lock_guard<std::mutex> lock(mutex_);
    lastError_ = reason;
    return true;
}

void SocketConnection::reportBreak() {
    ErrorHandler h;
    std::string reason;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        h = handler_;
        reason = lastError_;
    }
    // Outside any socket call, so the handler may close or reopen connections.
    if (h) h(*this, reason);
}

long SocketConnection::sendSome(const void* buf, std::size_t len) {
    bool broke = false;
    long r;
    {
        // Scoped so users_ drops before reportBreak. A handler that calls close() would otherwise
        // spin forever waiting for this very call.
        Use use(*this);
        r = use.fd < 0 ? -1 : sendOnce(use.fd, buf, len, broke);
    }
    if (broke) reportBreak();
    return r;
}

long SocketConnection::receiveSome(void* buf, std::size_t len) {
    bool broke = false;
    long r;
    {
        Use use(*this);
        r = use.fd < 0 ? -1 : receiveOnce(use.fd, buf, len, broke);
    }
    if (broke) reportBreak();
    return r;
}

long SocketConnection::sendOnce(int fd, const void* buf, std::size_t len, bool& broke) {
    // MSG_NOSIGNAL turns a broken pipe into an EPIPE error instead of a SIGPIPE signal.
    ssize_t n = ::send(fd, buf, len, MSG_NOSIGNAL);
    if (n >= 0) return long(n);
    int e = errno;
    // An interrupted call counts as nothing moved, and transferLoop charges it to the budget.
    if (e == EINTR) return 0;
    if ((e == EAGAIN || e == EWOULDBLOCK) && !blocking_) return 0;
    // On a blocking socket EAGAIN is the send time-out expiring.
    broke = fail(e == EAGAIN || e == EWOULDBLOCK ? "the camera stopped taking data" : errnoText("send", e));
    return -1;
}

long SocketConnection::receiveOnce(int fd, void* buf, std::size_t len, bool& broke) {
    ssize_t n = ::recv(fd, buf, len, 0);
    if (n > 0) return long(n);
    if (n == 0) {
        // A zero-length receive also returns 0, which must not be taken for the peer closing.
        if (len == 0) return 0;
        broke = fail("the camera closed the connection");
        return -1;
    }
    int e = errno;
    if (e == EINTR) return 0;
    if ((e == EAGAIN || e == EWOULDBLOCK) && !blocking_) return 0;
    // On a blocking socket EAGAIN is the receive time-out expiring.
    broke = fail(e == EAGAIN || e == EWOULDBLOCK ? "the camera stopped answering" : errnoText("recv", e));
    return -1;
}

void SocketConnection::waitReady(bool forWrite, int timeoutMs) {
    Use use(*this);
    int fd = use.fd;
    if (fd < 0) return;
    // The poll result is ignored; the caller simply tries its socket call again.
    pollfd p{fd, short(forWrite ? POLLOUT : POLLIN), 0};
    ::poll(&p, 1, timeoutMs);
}

// ---------------------------------------------------------------------------

std::uint32_t NextTag() { return g_tagCounter.fetch_add(1, std::memory_order_relaxed); }

void SetTagCounter(std::uint32_t next) { g_tagCounter.store(next, std::memory_order_relaxed); }

bool IsChannelActive(const SocketConnection* conn) { return conn && conn->isActive(); }

namespace {

// The loop shared by every send and receive step. It counts the socket calls
// that moved nothing and gives up once that count, checked before it is
// incremented, exceeds the budget. Between calls it waits for the socket to
// become ready (at most kRetryWaitMs) rather than sleeping blindly, so a
// large frame is not slowed by idle sleeps; since only empty calls count,
// the budget still means "about 3 s without progress", however many pieces
// the data arrives in.
template <typename Call>
bool transferLoop(SocketConnection* conn, std::size_t len, bool forWrite, Call call) {
    // An inactive connection fails before any call. A len of 0 on an active one succeeds without a
    // socket call.
    if (!IsChannelActive(conn)) return false;
    std::size_t done = 0;
    int tries = 0;
    while (done < len) {
        long n = call(done, len - done);
        if (n < 0) return false;  // the connection broke and is closed now
        done += std::size_t(n);
        if (done >= len) break;
        // The count is checked before the increment, so with a budget of 3000, empty calls 1 to
        // 3001 are allowed and the 3002nd fails.
        if (n == 0) {
            if (tries > kRetryBudget) return false;
            ++tries;
        }
        // Also waits after partial progress; the wait is cut short as soon as the socket is ready.
        conn->waitReady(forWrite, kRetryWaitMs);
    }
    return true;
}

}  // namespace

bool SendAll(SocketConnection* conn, const void* buf, std::size_t len) {
    const auto* p = static_cast<const std::uint8_t*>(buf);
    return transferLoop(conn, len, true,
                        [&](std::size_t off, std::size_t n) { return conn->sendSome(p + off, n); });
}

bool ReceiveAll(SocketConnection* conn, void* buf, std::size_t len) {
    auto* p = static_cast<std::uint8_t*>(buf);
    return transferLoop(conn, len, false,
                        [&](std::size_t off, std::size_t n) { return conn->receiveSome(p + off, n); });
}

bool ReceiveDiscard(SocketConnection* conn, std::size_t len) {
    // 64 KiB stack buffer; each receive asks for at most that, and the data is overwritten each
    // time.
    std::uint8_t scratch[64 * 1024];
    return transferLoop(conn, len, false, [&](std::size_t, std::size_t n) {
        return conn->receiveSome(scratch, n < sizeof scratch ? n : sizeof scratch);
    });
}

bool ReadStatus(SocketConnection* conn, std::uint32_t expectedTag) {
    if (!IsChannelActive(conn)) return false;
    std::uint8_t raw[kStatusBlockSize];
    if (!ReceiveAll(conn, raw, sizeof raw)) return false;
    StatusBlock s = DecodeStatusBlock(raw);
    // A mismatch or failure status leaves the connection open and active; only the request fails.
    if (s.signature != kCswSignature || s.tag != expectedTag) {
        Notify("CSW signature or tag is not correct", "Fail");
        return false;
    }
    // Only -1 is a failure; every other status value counts as success.
    if (s.status == -1) {
        Notify("Command fail!!", "Fail");
        return false;
    }
    return true;
}

namespace {

bool sendCommand(SocketConnection* conn, std::uint32_t code, std::uint32_t arg,
                 std::uint32_t direction, std::uint32_t len, std::uint32_t& tag) {
    CommandBlock b;
    // The tag is passed back so the caller can match it against the status block.
    b.tag = tag = NextTag();
    b.code = code;
    b.argument = arg;
    b.direction = direction;
    b.length = len;
    std::uint8_t raw[kCommandBlockSize];
    EncodeCommandBlock(b, raw);
    return SendAll(conn, raw, sizeof raw);
}

}  // namespace

bool CmdWrite(SocketConnection* conn, std::uint32_t code, std::uint32_t arg, const void* buf,
              std::uint32_t len) {
    if (!IsChannelActive(conn)) return false;
    std::uint32_t tag;
    if (!sendCommand(conn, code, arg, kDirToCamera, len, tag)) return false;
    if (!SendAll(conn, buf, len)) return false;
    return ReadStatus(conn, tag);
}

bool CmdRead(SocketConnection* conn, std::uint32_t code, std::uint32_t arg, void* buf,
             std::uint32_t len) {
    if (!IsChannelActive(conn)) return false;
    std::uint32_t tag;
    if (!sendCommand(conn, code, arg, kDirFromCamera, len, tag)) return false;
    if (!ReceiveAll(conn, buf, len)) return false;
    return ReadStatus(conn, tag);
}

bool CmdWriteRead(SocketConnection* conn, std::uint32_t code, std::uint32_t arg, void* buf,
                  std::uint32_t len) {
    // The first send checks that the connection is active. A tag is taken
    // only when there is a connection to send it on.
    if (!IsChannelActive(conn)) return false;
    std::uint32_t tag;
    if (!sendCommand(conn, code, arg, kDirBoth, len, tag)) return false;
    if (!SendAll(conn, buf, len)) return false;
    // The reply overwrites the bytes just sent in the same buffer.
    if (!ReceiveAll(conn, buf, len)) return false;
    return ReadStatus(conn, tag);
}

bool CmdReadTruncated(SocketConnection* conn, std::uint32_t code, std::uint32_t arg, void* buf,
                      std::uint32_t len, std::uint32_t keep) {
    // For example len 1000 with keep 600 puts 600 bytes into buf and reads and drops the other 400
    // before the status block.
    if (keep >= len) return CmdRead(conn, code, arg, buf, len);
    if (!IsChannelActive(conn)) return false;
    std::uint32_t tag;
    if (!sendCommand(conn, code, arg, kDirFromCamera, len, tag)) return false;
    if (!ReceiveAll(conn, buf, keep)) return false;
    if (!ReceiveDiscard(conn, len - keep)) return false;
    return ReadStatus(conn, tag);
}

// ---------------------------------------------------------------------------

LinkSession::LinkSession() {
    // Both connections share one handler, so a break on either one ends in lost().
    auto h = [this](SocketConnection&, const std::string& reason) { lost(reason); };
    imageConnection.setErrorHandler(h);
    commandConnection.setErrorHandler(h);
}

bool LinkSession::connect(const std::string& host, std::uint16_t port, std::string* error) {
    disconnect();
    if (!imageConnection.open(host, port, false)) {
        if (error) *error = "image connection: " + imageConnection.lastError();
        return false;
    }
    // The image connection is opened first; if the command connection then fails, the image
    // connection is closed so nothing is left half open.
    if (!commandConnection.open(host, port, true)) {
        if (error) *error = "command connection: " + commandConnection.lastError();
        imageConnection.close();
        return false;
    }
    connected.store(true, std::memory_order_release);
    return true;
}

void LinkSession::disconnect() {
    // Cleared before closing; close() never runs the error handler, so lost() and the callback do
    // not run here.
    connected.store(false, std::memory_order_release);
    commandConnection.close();
    imageConnection.close();
}

void LinkSession::setOnDisconnected(std::function<void(const std::string&)> cb) {
    std::lock_guard<std::mutex> lock(mutex_);
    onDisconnected_ = std::move(cb);
}

void LinkSession::lost(const std::string& reason) {
    connected.store(false, std::memory_order_release);
    std::function<void(const std::string&)> cb;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copied under the lock and called outside it, so the callback, which may run on the
        // frame-reading thread, can call setOnDisconnected without deadlocking.
        cb = onDisconnected_;
    }
    if (cb) cb(reason);
}

}  // namespace qv
