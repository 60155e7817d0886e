#pragma once
// The camera's network stream: its live picture over HTTP on 127.0.0.1, as an
// IP camera offers it beside the tuning protocol.
//
//     GET /live/ch00_0 HTTP/1.1   ->   200, an endless MPEG-TS stream of H.264
//
// Any other path gets 404, any other method 405. One thread renders the
// camera's picture at the stream's rate while at least one client is
// connected (so settings the tool sends show in the stream as they do in the
// YUV frames); every client has its own encoder, so each stream starts with
// a key picture, and is served on its own thread.
//
// Tests end every client's stream with DropClients() (the camera's stream
// stopping mid-way).
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qv::sim {

class Camera;

inline constexpr const char* kStreamPath = "/live/ch00_0";
inline constexpr int kDefaultStreamFps = 25;

class StreamServer {
public:
    StreamServer(Camera& camera, int fps = kDefaultStreamFps);
    ~StreamServer();
    StreamServer(const StreamServer&) = delete;
    StreamServer& operator=(const StreamServer&) = delete;

    // Listens on 127.0.0.1:port (0 picks a free port).
    bool Start(std::uint16_t port, std::string& error);
    void Stop();
    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>/live/ch00_0"
    std::string url() const;

    std::size_t clientsAccepted() const { return accepted_.load(); }
    std::size_t clientsStreaming() const;
    std::uint64_t picturesRendered() const;
    void DropClients();

private:
    struct Client;
    void AcceptLoop();
    void Serve(Client* client);
    bool ReadRequest(int fd, std::string& path, std::string& method);
    void Stream(Client* client);
    void RenderLoop();
    bool NextPicture(std::uint64_t& seen, std::vector<std::uint8_t>& out, int& width, int& height);
    void ReapFinished();

    Camera& camera_;
    const int fps_;
    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<std::size_t> accepted_{0};
    std::thread acceptThread_;
    std::thread renderThread_;

    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::vector<std::unique_ptr<Client>> clients_;
    std::size_t streaming_ = 0;
    std::vector<std::uint8_t> picture_;  // the latest, width_ x height_ U, Y0, V, Y1
    int width_ = 0, height_ = 0;
    std::uint64_t pictureSeq_ = 0;
};

}  // namespace qv::sim
