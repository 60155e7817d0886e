#pragma once
// The lab's control line of the simulator: a small text protocol on a second
// loopback port that changes what is in front of the camera while the tool is
// connected. One command per line, one answer line per command: "ok ..." or
// "error: ...".
//
//   scene chart|grey|flat|dark|pattern|hdr  what the camera looks at
//   light D65|CWF|A                     the light source
//   cct <2000..10000>                   a light of that colour temperature
//   level <0..1000>                     light level (1 = normal lab light)
//   cap on|off                          lens cap
//   noise on|off                        sensor noise (off only for exact tests)
//   status                              the state, as key=value words
//   help                                the command list
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qv::sim {

class Model;

// Carries out one command line on a model; the caller holds the model's lock.
std::string runControlCommand(Model& model, const std::string& line);

class ControlServer {
public:
    using Handler = std::function<std::string(const std::string&)>;
    explicit ControlServer(Handler h) : handler_(std::move(h)) {}
    ~ControlServer() { stop(); }
    bool start(std::uint16_t port, std::string& error);
    void stop();
    std::uint16_t port() const { return port_; }

private:
    struct Conn {
        int fd = -1;
        std::thread thread;
        std::atomic<bool> done{false};
    };
    void acceptLoop();
    void serve(Conn* c);

    Handler handler_;
    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> running_{false};
    std::thread acceptThread_;
    std::mutex mu_;
    std::vector<std::unique_ptr<Conn>> conns_;
};

}  // namespace qv::sim
