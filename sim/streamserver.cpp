/*
 * Serves the camera's live picture over HTTP as MPEG-TS, with one accept thread, one render thread
 * and one thread per client, all sharing mu_ and cv_. The render thread runs only while streaming_
 * is above zero: it asks the camera for a picture once a period, swaps it into picture_ and bumps
 * pictureSeq_. Each streaming client waits in NextPicture for a sequence number newer than its
 * own, copies the picture under the lock and feeds it to its own StreamEncoder, whose sink writes
 * to the socket. Stop clears running_, wakes every waiter and joins the threads.
 */
#include "sim/streamserver.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "sim/camera.h"
#include "sim/listen.h"
#include "sim/streamencoder.h"

namespace qv::sim {

namespace {

constexpr std::size_t kMaxRequestBytes = 8192;
// Each recv while reading the request gives up after this long, and the client then gets 400.
constexpr int kRequestTimeoutS = 2;
// A client that takes nothing for this long is dropped.
constexpr int kSendTimeoutS = 5;
// Bounds how long the accept thread takes to notice that running_ has been cleared.
constexpr int kAcceptPollMs = 100;
constexpr int kBacklog = 8;

// No Content-Length: the body runs until the connection closes.
const char* const kStreamHeader =
    "HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n";
const char* const kNotFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
const char* const kBadMethod = "HTTP/1.1 405 Method Not Allowed\r\nAllow: GET\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
const char* const kBadRequest = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

bool SendText(int fd, const char* text) { return sendAll(fd, text, std::strlen(text)); }

// A failed setsockopt is ignored; the socket then just has no timeout.
void SetTimeout(int fd, int option, int seconds) {
    timeval tv{seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

}  // namespace

struct StreamServer::Client {
    int fd = -1;
    std::thread thread;
    std::atomic<bool> done{false};
};

// Clamped to at least 1 so RenderLoop's period 1000000 / fps_ never divides by zero: 0 gives 1
// fps, a period of one second.
StreamServer::StreamServer(Camera& camera, int fps) : camera_(camera), fps_(fps < 1 ? 1 : fps) {}

StreamServer::~StreamServer() { Stop(); }

std::string StreamServer::url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + kStreamPath;
}

bool StreamServer::Start(std::uint16_t port, std::string& error) {
    if (running_) return true;
    listenFd_ = listenLoopback(port, kBacklog, port_, error);
    if (listenFd_ < 0) return false;
    running_ = true;
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    renderThread_ = std::thread([this] { RenderLoop(); });
    return true;
}

void StreamServer::Stop() {
    // exchange makes a second Stop, such as the destructor after an explicit Stop, do nothing.
    if (!running_.exchange(false)) return;
    cv_.notify_all();
    // Joined before the listening socket closes, so poll and accept4 never see a closed
    // descriptor.
    if (acceptThread_.joinable()) acceptThread_.join();
    ::close(listenFd_);
    listenFd_ = -1;
    // The shutdowns make blocked send and recv calls return, so the joins below can finish.
    DropClients();
    for (auto& c : clients_) c->thread.join();  // the accept thread has ended: no new ones
    clients_.clear();
    if (renderThread_.joinable()) renderThread_.join();
}

void StreamServer::DropClients() {
    std::lock_guard lk(mu_);
    // shutdown, not close: Serve still owns the descriptor and closes it; one Serve has already
    // closed reads as -1 and is skipped.
    for (auto& c : clients_)
        if (c->fd >= 0) ::shutdown(c->fd, SHUT_RDWR);
    cv_.notify_all();
}

std::size_t StreamServer::clientsStreaming() const {
    std::lock_guard lk(mu_);
    return streaming_;
}

std::uint64_t StreamServer::picturesRendered() const {
    std::lock_guard lk(mu_);
    return pictureSeq_;
}

void StreamServer::AcceptLoop() {
    while (running_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, kAcceptPollMs) <= 0) continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++accepted_;
        // Finished clients are joined and freed only here and in Stop.
        ReapFinished();
        std::lock_guard lk(mu_);
        auto client = std::make_unique<Client>();
        client->fd = fd;
        // The Client lives on the heap, so this pointer stays valid as clients_ grows; it dies
        // only after its thread is joined.
        Client* c = client.get();
        clients_.push_back(std::move(client));
        c->thread = std::thread([this, c] { Serve(c); });
    }
}

void StreamServer::ReapFinished() {
    std::lock_guard lk(mu_);
    for (auto it = clients_.begin(); it != clients_.end();) {
        // done is set in Serve's last step, so this join returns at once.
        if ((*it)->done) {
            (*it)->thread.join();
            it = clients_.erase(it);
        } else {
            ++it;
        }
    }
}

void StreamServer::Serve(Client* client) {
    const int fd = client->fd;
    // Bounds each wait on the request and each blocked send of the stream.
    SetTimeout(fd, SO_RCVTIMEO, kRequestTimeoutS);
    SetTimeout(fd, SO_SNDTIMEO, kSendTimeoutS);
    std::string method, path;
    if (!ReadRequest(fd, method, path))
        SendText(fd, kBadRequest);
    else if (method != "GET")
        SendText(fd, kBadMethod);
    else if (path != kStreamPath)
        SendText(fd, kNotFound);
    else if (SendText(fd, kStreamHeader))
        Stream(client);
    // Closed and marked -1 under mu_ so DropClients cannot shut down a descriptor already closed
    // and maybe reused.
    std::lock_guard lk(mu_);
    ::close(fd);
    client->fd = -1;
    client->done = true;
}

bool StreamServer::ReadRequest(int fd, std::string& method, std::string& path) {
    std::string head;
    char buf[1024];
    while (head.find("\r\n\r\n") == std::string::npos) {
        // Checked before each recv of up to 1024 bytes, so the head can reach 9216 bytes before it
        // is refused.
        if (head.size() > kMaxRequestBytes) return false;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        head.append(buf, std::size_t(n));
    }
    const std::size_t sp1 = head.find(' ');
    const std::size_t sp2 = sp1 == std::string::npos ? sp1 : head.find(' ', sp1 + 1);
    // The request line needs two spaces before its first CRLF: "GET /live/ch00_0 HTTP/1.1" gives
    // method "GET", path "/live/ch00_0"; "GET /\r\n" is refused.
    if (sp2 == std::string::npos || head.find("\r\n") < sp2) return false;
    method = head.substr(0, sp1);
    path = head.substr(sp1 + 1, sp2 - sp1 - 1);
    // "/live/ch00_0?a=1" becomes "/live/ch00_0".
    path = path.substr(0, path.find('?'));
    return true;
}

void StreamServer::Stream(Client* client) {
    {
        std::lock_guard lk(mu_);
        ++streaming_;
    }
    // Wakes the render thread, which sleeps while streaming_ is zero.
    cv_.notify_all();
    std::vector<std::uint8_t> picture;
    int width = 0, height = 0;
    std::uint64_t seen = 0;
    StreamEncoder encoder;
    std::string error;
    const int fd = client->fd;
    // The first picture fixes the stream's size. If Stop ends the wait, error stays empty and
    // nothing is printed.
    if (NextPicture(seen, picture, width, height) &&
        encoder.Open(width, height, fps_, [fd](const std::uint8_t* p, std::size_t n) { return sendAll(fd, p, n); },
                     error)) {
        // Stops when the sink's send fails or the server stops.
        while (encoder.EncodeUyvy(picture.data(), width, height) && NextPicture(seen, picture, width, height)) {
        }
    } else if (!error.empty()) {
        std::fprintf(stderr, "qvcamsim: stream: %s\n", error.c_str());
    }
    std::lock_guard lk(mu_);
    --streaming_;
}

bool StreamServer::NextPicture(std::uint64_t& seen, std::vector<std::uint8_t>& out, int& width, int& height) {
    std::unique_lock lk(mu_);
    // seen starts at 0 and pictureSeq_ only grows, so the first call waits for the first rendered
    // picture.
    cv_.wait(lk, [&] { return !running_ || pictureSeq_ > seen; });
    if (!running_) return false;
    // width_, height_ and picture_ are read under the same lock that RenderLoop swaps them under,
    // so the copy is always of one whole picture.
    const std::size_t bytes = std::size_t(width_) * height_ * 2;
    out.assign(picture_.begin(), picture_.begin() + std::ptrdiff_t(bytes));
    width = width_;
    height = height_;
    seen = pictureSeq_;
    return true;
}

void StreamServer::RenderLoop() {
    using Clock = std::chrono::steady_clock;
    // 25 fps gives 40000 microseconds.
    const auto period = std::chrono::microseconds(1000000 / fps_);
    std::vector<std::uint8_t> buffer;
    auto next = Clock::now();
    while (running_) {
        {
            std::unique_lock lk(mu_);
            cv_.wait(lk, [&] { return !running_ || streaming_ > 0; });
            if (!running_) break;
        }
        int width = 0, height = 0;
        // Rendered outside the lock so clients copying the previous picture are not held up.
        const bool fresh = camera_.produceYuvFrame(buffer, width, height);
        std::unique_lock lk(mu_);
        if (fresh) {
            picture_.swap(buffer);
            width_ = width;
            height_ = height;
        }
        // While the output is raw the stream repeats its last picture.
        if (fresh || pictureSeq_ > 0) ++pictureSeq_;
        cv_.notify_all();
        // After a slow render the schedule restarts from now instead of rendering a burst to catch
        // up.
        next = std::max(next + period, Clock::now());
        // Stop's notify_all ends the wait early.
        cv_.wait_until(lk, next, [&] { return !running_; });
    }
}

}  // namespace qv::sim
