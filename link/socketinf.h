#pragma once
// Camera transport: two TCP connections to the camera, each carrying framed
// requests (24-byte "USBC" command block, optional data phase, 12-byte "USBS"
// status block). One request is in flight per connection at a time; the
// command connection belongs to the GUI thread and the image connection to the
// frame-reading thread, so no lock guards a connection.
//
// Plain C++ and POSIX only: no Qt here. Everything lives in namespace qv.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace qv {

// ---------------------------------------------------------------------------
// Wire records (little-endian on the wire; encode/decode below do the packing)

constexpr std::uint32_t kCbwSignature = 0x43425355;  // "USBC"
constexpr std::uint32_t kCswSignature = 0x53425355;  // "USBS"
constexpr std::size_t kCommandBlockSize = 24;
constexpr std::size_t kStatusBlockSize = 12;

enum : std::uint32_t {
    kDirToCamera = 1,    // data from host to camera
    kDirFromCamera = 2,  // data from camera to host
    kDirBoth = 3,        // data to the camera and the same number of bytes back
};

struct CommandBlock {
    std::uint32_t signature = kCbwSignature;
    std::uint32_t tag = 0;
    std::uint32_t code = 0;
    std::uint32_t argument = 0;
    std::uint32_t direction = 0;
    std::uint32_t length = 0;
};

struct StatusBlock {
    std::uint32_t signature = kCswSignature;
    std::uint32_t tag = 0;
    std::int32_t status = 0;  // -1: the driver call failed; anything else: success
};

void EncodeCommandBlock(const CommandBlock& b, std::uint8_t out[kCommandBlockSize]);
CommandBlock DecodeCommandBlock(const std::uint8_t in[kCommandBlockSize]);
void EncodeStatusBlock(const StatusBlock& b, std::uint8_t out[kStatusBlockSize]);
StatusBlock DecodeStatusBlock(const std::uint8_t in[kStatusBlockSize]);

// ---------------------------------------------------------------------------
// Time limits and budgets

// Connect time-out of both connections.
constexpr int kConnectTimeoutMs = 3000;
// A blocking (command) connection gives up on a receive or send that makes no
// progress for this long; the request fails and the connection is dropped.
constexpr int kCommandIoTimeoutMs = 5000;
// Each send or receive step gives up once more than this many of its socket
// calls moved nothing (with a wait of up to kRetryWaitMs after each, about 3 s
// without progress). Calls that moved part of the data do not count: a frame
// arriving over a slow link in thousands of pieces is not a stalled camera.
constexpr int kRetryBudget = 3000;
// Longest wait for readiness between two incomplete socket calls.
constexpr int kRetryWaitMs = 1;

// ---------------------------------------------------------------------------
// Messages. The transport and the device classes report user-facing messages
// through one notifier (text, caption); the GUI routes it to its prompter as
// a modal error box. The default prints "caption: text" to stderr.
// The notifier may be called from the frame-reading thread (GrabFrame).

using Notifier = std::function<void(const std::string& text, const std::string& caption)>;
// Installs n; an empty function restores the default. Thread-safe.
void SetNotifier(Notifier n);
void Notify(const std::string& text, const std::string& caption);

// ---------------------------------------------------------------------------
// One TCP client connection (stands in for the main window's client socket
// components ClientSocketImg / ClientSocketCmd).

class SocketConnection {
public:
    // Called once when an open connection breaks (peer closed it, reset, a
    // blocking receive or send timed out). The connection is already closed
    // when it runs. It runs on the thread that used the connection, so the
    // GUI must hop to its own thread before touching widgets.
    using ErrorHandler = std::function<void(SocketConnection& conn, const std::string& reason)>;

    SocketConnection() = default;
    ~SocketConnection();
    SocketConnection(const SocketConnection&) = delete;
    SocketConnection& operator=(const SocketConnection&) = delete;

    // Connects to host:port (numeric IPv4 address or a name). blocking = true
    // for the command connection (receive/send time-out kCommandIoTimeoutMs),
    // false for the image connection. Closes any previous connection first.
    // On failure returns false and lastError() says why.
    bool open(const std::string& host, std::uint16_t port, bool blocking,
              int connectTimeoutMs = kConnectTimeoutMs);
    // Takes over an already connected socket (tests: one end of a socketpair).
    bool adopt(int fd, bool blocking, int ioTimeoutMs = kCommandIoTimeoutMs);
    // May be called from another thread than the one using the connection:
    // a call in progress returns at once and fails, and the descriptor is
    // released only after it has returned. A close is not an error: the
    // error handler does not run.
    void close();
    // The component's active state: open and no error seen since.
    bool isActive() const { return fd_.load() >= 0; }
    bool isBlocking() const { return blocking_; }
    std::string lastError() const;

    void setErrorHandler(ErrorHandler h);

    // One socket call each. Return the number of bytes moved, 0 when nothing
    // moved this time (would block, interrupted), or -1 after a connection
    // error (the connection is then closed and the error handler has run).
    long sendSome(const void* buf, std::size_t len);
    long receiveSome(void* buf, std::size_t len);
    // Waits at most timeoutMs for the socket to become writable/readable.
    void waitReady(bool forWrite, int timeoutMs);

private:
    // Marks the connection broken (true if this call broke it) and keeps
    // the reason; reportBreak() then runs the error handler outside the call.
    bool fail(const std::string& reason);
    void reportBreak();
    long sendOnce(int fd, const void* buf, std::size_t len, bool& broke);
    long receiveOnce(int fd, void* buf, std::size_t len, bool& broke);

    // Marks one socket call in progress; close() waits for none before it
    // releases the descriptor.
    struct Use {
        explicit Use(SocketConnection& c) : conn(c) {
            conn.users_.fetch_add(1);
            fd = conn.fd_.load();
        }
        ~Use() { conn.users_.fetch_sub(1); }
        SocketConnection& conn;
        int fd;
    };

    std::atomic<int> fd_{-1};
    std::atomic<int> users_{0};
    std::atomic<int> zombie_{-1};  // broken descriptor awaiting release
    bool blocking_ = true;
    mutable std::mutex mutex_;  // guards lastError_ and handler_
    std::string lastError_;
    ErrorHandler handler_;
};

// ---------------------------------------------------------------------------
// The request tag counter, shared by both connections and taken atomically.

std::uint32_t NextTag();
// Sets the counter's next value (tests of the wrap from 0xFFFFFFFF to 0).
void SetTagCounter(std::uint32_t next);

// ---------------------------------------------------------------------------
// Requests. All return true only when every step succeeded and the camera's
// status block was accepted. A null or inactive connection gives false with
// nothing sent and no message.

bool IsChannelActive(const SocketConnection* conn);
// Direction 1: command block, len bytes from buf, status block.
bool CmdWrite(SocketConnection* conn, std::uint32_t code, std::uint32_t arg, const void* buf,
              std::uint32_t len);
// Direction 2: command block, exactly len bytes into buf, status block.
bool CmdRead(SocketConnection* conn, std::uint32_t code, std::uint32_t arg, void* buf,
             std::uint32_t len);
// Direction 3: command block, len bytes from buf, exactly len bytes back into
// the same buf (overwriting what was sent), status block.
bool CmdWriteRead(SocketConnection* conn, std::uint32_t code, std::uint32_t arg, void* buf,
                  std::uint32_t len);

// The loops under the requests, for callers that move bytes themselves
// (GrabFrame drops an oversized frame's excess with ReceiveDiscard).
bool SendAll(SocketConnection* conn, const void* buf, std::size_t len);
bool ReceiveAll(SocketConnection* conn, void* buf, std::size_t len);
bool ReceiveDiscard(SocketConnection* conn, std::size_t len);
bool ReadStatus(SocketConnection* conn, std::uint32_t expectedTag);

// A direction 2 request whose data phase is split: the first `keep` bytes go
// into buf, the remaining len - keep are read and dropped, so the connection
// stays in step. Used for frames announced larger than the caller's buffer.
bool CmdReadTruncated(SocketConnection* conn, std::uint32_t code, std::uint32_t arg, void* buf,
                      std::uint32_t len, std::uint32_t keep);

// ---------------------------------------------------------------------------
// The two connections of one camera session plus the session's connected
// flag, as the main window holds them. A connection error on either one
// clears `connected` and calls the disconnect callback (the shared failure
// handler that only marks the session as disconnected).

class LinkSession {
public:
    LinkSession();
    SocketConnection imageConnection;    // ClientSocketImg: frames only
    SocketConnection commandConnection;  // ClientSocketCmd: every other request
    std::atomic<bool> connected{false};

    // Opens the image connection first, then the command connection, both to
    // host:port. Sets `connected` when both are open. On failure both are
    // closed and error says which one failed and why.
    bool connect(const std::string& host, std::uint16_t port, std::string* error = nullptr);
    // Closes the command and then the image connection; clears `connected`.
    void disconnect();

    // Runs on the thread that saw the error (maybe the frame-reading thread).
    void setOnDisconnected(std::function<void(const std::string& reason)> cb);

private:
    void lost(const std::string& reason);
    std::mutex mutex_;
    std::function<void(const std::string&)> onDisconnected_;
};

}  // namespace qv
