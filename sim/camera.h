#pragma once
// What the camera's command agent does with one request, apart from the wire:
// the chip identity, ISP and sensor registers, the store of driver values, the
// configuration file and the frames. Thread-safe: the image and the command
// connection call it from their own threads.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/options.h"
#include "sim/protocol.h"

namespace qv::sim {

class Model;

class Camera {
public:
    explicit Camera(const Options& opt);
    ~Camera();
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    // Per-connection buffers, kept for the life of the connection so serving a
    // frame allocates nothing once the size is known.
    struct Scratch {
        std::vector<std::uint8_t> reply;
        std::vector<std::uint8_t> frame;
        std::size_t frameBytes = 0;
        bool frameReady = false;  // a size request rendered the frame the grab sends
    };
    struct Result {
        std::int32_t status = 0;
        const std::uint8_t* data = nullptr;  // reply bytes for directions 2 and 3
        std::size_t size = 0;                // the wire sends `length` bytes: these, then zeros
    };
    // Carries out one request. `in` holds `len` bytes for directions 1 and 3.
    Result handle(std::uint32_t code, std::uint32_t direction, const std::uint8_t* in,
                  std::uint32_t len, Scratch& scratch);

    bool cfgLoaded() const { return cfgLoaded_; }
    const std::string& cfgError() const { return cfgError_; }

    const ChipCodes& codes() const { return *codes_; }
    std::uint32_t chipId() const;
    void setChipId(std::uint32_t id);
    std::uint32_t version() const;

    std::uint32_t reg(std::uint32_t address) const;
    void setReg(std::uint32_t address, std::uint32_t value);
    std::uint32_t sensorReg(std::uint32_t address) const;
    void setSensorReg(std::uint32_t address, std::uint32_t value);

    // The bytes last written with a code (either the "set" code or its "get"
    // twin names the same value); nullopt if never written.
    std::optional<std::vector<std::uint8_t>> value(std::uint32_t code) const;
    // What a read of `code` answers now (live state included), `len` bytes.
    std::vector<std::uint8_t> readValue(std::uint32_t code, std::size_t len);
    // With a write code: stores a value as if the tool had written it (the
    // model acts on it). With a read code: pins what that read answers from
    // now on, overriding the live state (exposure, gain, current Y...), until
    // unpinValue().
    void setValue(std::uint32_t code, const std::vector<std::uint8_t>& bytes);
    void unpinValue(std::uint32_t code);

    std::vector<std::uint8_t> cfg() const;
    std::vector<std::uint8_t> pendingCfg() const;  // last put, not yet loaded
    // Replaces the configuration file and applies it, as a put and load would.
    void setCfg(const std::vector<std::uint8_t>& bytes);

    int width() const;
    int height() const;
    bool rawOutput() const;
    std::size_t frameBytes() const;
    // Renders the next frame into `buf` (grown as needed) and returns its size.
    std::size_t produceFrame(std::vector<std::uint8_t>& buf);
    std::uint32_t framesProduced() const;
    // The network stream's picture: renders the next frame into `buf` and
    // gives its size, or returns false (nothing rendered) while the output
    // is raw Bayer.
    bool produceYuvFrame(std::vector<std::uint8_t>& buf, int& width, int& height);

    // Not locked: for single-threaded tests. Concurrent users go through control().
    Model& model() { return *model_; }
    // Runs one line of the lab control protocol (sim/control.h).
    std::string control(const std::string& line);
    // Runs `f` on the model under the camera's lock.
    template <class F>
    auto withModel(F&& f) {
        std::lock_guard lk(mu_);
        return f(*model_);
    }

private:
    Result handleLocked(std::uint32_t code, std::uint32_t direction, const std::uint8_t* in,
                        std::uint32_t len, Scratch& scratch);
    std::size_t produceFrameLocked(std::vector<std::uint8_t>& buf);
    void applyCfgLocked();
    void updateOutputLocked();
    void writeValueLocked(std::uint32_t code, const std::uint8_t* in, std::size_t len);
    std::vector<std::uint8_t> readValueLocked(std::uint32_t code, std::size_t len);

    mutable std::mutex mu_;
    Options opt_;
    const ChipCodes* codes_;
    std::uint32_t chipId_;
    std::map<std::uint32_t, std::uint32_t> regs_;
    std::map<std::uint32_t, std::uint32_t> sensorRegs_;
    std::map<std::uint32_t, std::vector<std::uint8_t>> values_;  // by codeKey()
    std::map<std::uint32_t, std::vector<std::uint8_t>> pinned_;  // read answers fixed by tests
    std::vector<std::uint8_t> cfg_;
    std::vector<std::uint8_t> pending_;
    bool havePending_ = false;
    bool cfgLoaded_ = false;
    std::string cfgError_;
    std::uint32_t frameSeq_ = 0;
    std::unique_ptr<Model> model_;
};

}  // namespace qv::sim
