#pragma once
// qv::sim::Server: a simulated camera on 127.0.0.1 speaking the camera's framed
// request protocol. Tests run it in-process on an ephemeral port; qvcamsim is
// the same server as a program.
//
// Every connection (the image connection, the command connection and any later
// reconnect) is served on its own thread, one request at a time: a 24-byte
// command block, the data phase, a 12-byte status block.
//
// Frames: the frame-size request renders the next frame and answers its byte
// count (width x height x 2), the grab request sends it. YUV frames are packed
// 4:2:2 in the byte order U, Y0, V, Y1; with register 0x0C bits 14..12 = 7 the
// frame is raw Bayer, 2 bytes per pixel, little-endian, 12 significant bits.
// Each frame carries its sequence number in its first 32 pixels; see
// sim/framestamp.h for the layout and the helpers that read it back.
//
// The record: every request served is appended to requests() before its status
// block is sent, so once a client call returns, the record already holds it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sim/camera.h"
#include "sim/control.h"
#include "sim/lightbox.h"
#include "sim/options.h"

namespace qv::sim {

struct Request {
    int connection = 0;          // 0 for the first connection accepted, 1 for the next...
    std::uint32_t tag = 0;
    std::uint32_t code = 0;
    std::uint32_t argument = 0;
    std::uint32_t direction = 0; // 1 to the camera, 2 to the host, 3 both
    std::uint32_t length = 0;
    std::vector<std::uint8_t> payload;  // bytes the host sent (directions 1 and 3)
    std::int32_t status = 0;     // status the camera answered
};

// Test switches that make the camera misbehave.
struct Faults {
    std::set<std::uint32_t> failCodes;  // answer status -1 to these codes
    bool wrongTag = false;              // answer every status block with tag + 1
    bool wrongSignature = false;        // answer with a bad status signature
    int closeAfter = -1;                // >= 0: after that many more requests, close the
                                        // connection that receives the next one, unanswered
    std::size_t chunkBytes = 0;         // > 0: send every answer in pieces of this size
    int chunkDelayUs = 0;               // pause between pieces
    std::set<std::uint32_t> cutCodes;   // send half the data of these answers, then close the connection
    bool silent = false;                // take requests but never answer them
    std::map<std::uint32_t, std::uint32_t> answer32;  // answer these read codes with this value, status 0
};

class Server {
public:
    explicit Server(const Options& options = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Listens on 127.0.0.1:port (0 picks a free port). False if the port cannot
    // be bound or the configuration file cannot be read (see error()).
    bool start(std::uint16_t port = 0);
    std::uint16_t port() const { return port_; }
    void stop();
    bool running() const { return running_; }
    const std::string& error() const { return error_; }

    // The record of served requests.
    std::vector<Request> requests() const;
    std::vector<Request> requests(std::uint32_t code) const;  // only that code
    void clearRequests();
    std::size_t connectionsAccepted() const { return accepted_; }

    // Registers and driver values.
    std::uint32_t reg(std::uint32_t address) const { return camera_->reg(address); }
    void setReg(std::uint32_t address, std::uint32_t v) { camera_->setReg(address, v); }
    std::uint32_t sensorReg(std::uint32_t address) const { return camera_->sensorReg(address); }
    void setSensorReg(std::uint32_t address, std::uint32_t v) { camera_->setSensorReg(address, v); }
    std::optional<std::vector<std::uint8_t>> value(std::uint32_t code) const { return camera_->value(code); }
    std::optional<std::int32_t> value32(std::uint32_t code) const;
    // A write code stores the value as the tool would; a read code pins what
    // that read answers (see Camera::setValue).
    void setValue(std::uint32_t code, const std::vector<std::uint8_t>& bytes) { camera_->setValue(code, bytes); }
    void unpinValue(std::uint32_t code) { camera_->unpinValue(code); }

    // Configuration file in force, and the one last put (not yet loaded).
    std::vector<std::uint8_t> cfg() const { return camera_->cfg(); }
    std::string cfgText() const;
    std::vector<std::uint8_t> pendingCfg() const { return camera_->pendingCfg(); }
    void setCfg(const std::vector<std::uint8_t>& bytes) { camera_->setCfg(bytes); }

    // Chip id the camera answers (0 or an unknown id makes every device refuse it).
    void setChipId(std::uint32_t id) { camera_->setChipId(id); }
    std::uint32_t chipId() const { return camera_->chipId(); }
    const ChipCodes& codes() const { return camera_->codes(); }

    Faults faults() const;
    void setFaults(const Faults& f);
    void failCode(std::uint32_t code, bool fail = true);
    void clearFaults() { setFaults({}); }

    Camera& camera() { return *camera_; }

    // The lab control line (sim/control.h): in-process, or on a second
    // loopback port once startControl() ran.
    std::string control(const std::string& line) { return camera_->control(line); }
    bool startControl(std::uint16_t port = 0);
    std::uint16_t controlPort() const;

    // The lab's light box (sim/lightbox.h) on a pseudo-terminal: its levels
    // set the lab's light. lightBoxPath() is the terminal to open (empty until
    // started).
    bool startLightBox();
    std::string lightBoxPath() const;

private:
    struct Conn;
    void acceptLoop();
    void serve(Conn* c);
    bool sendAnswer(int fd, const std::uint8_t* data, std::size_t dataLen, std::size_t padLen,
                    const std::uint8_t* status);
    void reapFinished();

    Options opt_;
    std::unique_ptr<Camera> camera_;
    std::unique_ptr<ControlServer> control_;
    std::unique_ptr<LightBoxProtocol> box_;
    std::unique_ptr<LightBoxPty> boxPty_;
    std::string error_;
    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<std::size_t> accepted_{0};
    std::thread acceptThread_;

    mutable std::mutex connMu_;
    std::vector<std::unique_ptr<Conn>> conns_;

    mutable std::mutex recMu_;
    std::deque<Request> record_;

    mutable std::mutex faultMu_;
    Faults faults_;
};

}  // namespace qv::sim
