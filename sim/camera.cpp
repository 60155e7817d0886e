/*
 * Simulates the camera's command agent. The constructor picks the chip's code table, seeds the
 * Model, sets a clamped frame size with YUV output and loads the configuration file from disk.
 * Each public method takes mu_ and calls a ...Locked helper, so the wire path through handle() and
 * the test accessors share one route for register writes, value storage and frame rendering.
 * Register writes reach the model through onRegister, and frame size or output path writes also
 * reach it through updateOutputLocked. Reads of values prefer pinned_, then live model state, then
 * values_, and frames are stamped with frameSeq_.
 */
#include "sim/camera.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "sim/control.h"
#include "sim/framestamp.h"
#include "sim/model.h"

namespace qv::sim {

std::string defaultCfgPath(std::uint32_t chip) {
    // Any chip id other than kChip5320's selects the 5330 file, placed under the QV_SIM_DATA_DIR
    // directory.
    return std::string(QV_SIM_DATA_DIR) + (chip == kChip5320.chipId ? "/qv5320.cfg" : "/qv5330.cfg");
}

namespace {

// Upper bound for each side of the frame the constructor accepts, so the largest frame is 8192 ×
// 8192.
constexpr std::uint32_t kMaxFrameDim = 8192;
}  // namespace

// The initialisers follow the member order in the class, so codes_ is set before chipId_ and
// model_ read it. An explicit chipId wins when chipIdSet is true even if it is zero; otherwise any
// nonzero chipId wins, and the chip's own id is used last.
Camera::Camera(const Options& opt)
    : opt_(opt),
      codes_(&chipCodes(opt.chip)),
      chipId_(opt.chipIdSet || opt.chipId ? opt.chipId : codes_->chipId),
      model_(std::make_unique<Model>(opt.seed, *codes_)) {
    // Out-of-range sizes are pulled into range before packing; for example, width 0 becomes 1 and
    // 10000 becomes 8192.
    int w = std::clamp(opt.width, 1, int(kMaxFrameDim));
    int h = std::clamp(opt.height, 1, int(kMaxFrameDim));
    regs_[kRegFrameSize] = packFrameSize(w, h);
    regs_[kRegOutputPath] = reg::kOutputYuv;
    // The model is told directly from w and h; raw is false to match the kOutputYuv path written
    // just above.
    model_->setOutput(w, h, false);

    std::string path = opt.cfgPath.empty() ? defaultCfgPath(opt.chip) : opt.cfgPath;
    std::ifstream f(path, std::ios::binary);
    // A missing file does not stop construction. The camera still works with cfgLoaded_ false and
    // the message in cfgError_, and the model is never given a configuration.
    if (!f) {
        cfgError_ = "cannot open configuration file " + path;
    } else {
        // Reads the whole file as raw bytes; the binary mode keeps line endings untouched.
        cfg_.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        cfgLoaded_ = true;
        applyCfgLocked();
    }
}

Camera::~Camera() = default;

std::string Camera::control(const std::string& line) {
    std::lock_guard lk(mu_);
    return runControlCommand(*model_, line);
}

std::uint32_t Camera::chipId() const {
    std::lock_guard lk(mu_);
    return chipId_;
}
void Camera::setChipId(std::uint32_t id) {
    std::lock_guard lk(mu_);
    chipId_ = id;
}
std::uint32_t Camera::version() const { return opt_.version; }

std::uint32_t Camera::reg(std::uint32_t address) const {
    std::lock_guard lk(mu_);
    auto it = regs_.find(address);
    // A register never written reads as 0. sensorReg() follows the same rule.
    return it == regs_.end() ? 0 : it->second;
}

void Camera::setReg(std::uint32_t address, std::uint32_t value) {
    std::lock_guard lk(mu_);
    regs_[address] = value;
    model_->onRegister(address, value);
    // Only these two registers change the rendered size or format; other writes reach the model
    // only through onRegister.
    if (address == kRegFrameSize || address == kRegOutputPath) updateOutputLocked();
}

void Camera::updateOutputLocked() {
    // operator[] inserts 0 for an absent register, but the constructor sets both of these.
    std::uint32_t fs = regs_[kRegFrameSize];
    bool raw = reg::outputIsRaw(regs_[kRegOutputPath]);
    model_->setOutput(reg::frameWidth(fs), reg::frameHeight(fs), raw);
}

std::uint32_t Camera::sensorReg(std::uint32_t address) const {
    std::lock_guard lk(mu_);
    auto it = sensorRegs_.find(address);
    return it == sensorRegs_.end() ? 0 : it->second;
}
void Camera::setSensorReg(std::uint32_t address, std::uint32_t value) {
    std::lock_guard lk(mu_);
    sensorRegs_[address] = value;
}

std::optional<std::vector<std::uint8_t>> Camera::value(std::uint32_t code) const {
    std::lock_guard lk(mu_);
    // A stored value is returned before a pin here, while readValueLocked consults the pin first
    // for read codes.
    auto it = values_.find(codeKey(code));
    if (it != values_.end()) return it->second;
    if (auto p = pinned_.find(codeKey(code)); p != pinned_.end()) return p->second;
    return std::nullopt;
}

std::vector<std::uint8_t> Camera::readValue(std::uint32_t code, std::size_t len) {
    std::lock_guard lk(mu_);
    return readValueLocked(code, len);
}

void Camera::setValue(std::uint32_t code, const std::vector<std::uint8_t>& bytes) {
    std::lock_guard lk(mu_);
    // The choice between pinning and storing depends on the code's own direction bits, not on
    // which connection asks.
    if (codeDirection(code) == kIocRead) {
        // A test pins what this read answers, live state or not.
        pinned_[codeKey(code)] = bytes;
        return;
    }
    // Any code that is not a read code is stored and handed to the model, exactly as a wire write
    // would be.
    writeValueLocked(code, bytes.data(), bytes.size());
}

void Camera::unpinValue(std::uint32_t code) {
    std::lock_guard lk(mu_);
    pinned_.erase(codeKey(code));
}

std::vector<std::uint8_t> Camera::cfg() const {
    std::lock_guard lk(mu_);
    return cfg_;
}
std::vector<std::uint8_t> Camera::pendingCfg() const {
    std::lock_guard lk(mu_);
    return pending_;
}
void Camera::setCfg(const std::vector<std::uint8_t>& bytes) {
    std::lock_guard lk(mu_);
    cfg_ = bytes;
    // Applies the new bytes at once; pending_ and havePending_ are left as they were.
    applyCfgLocked();
}

int Camera::width() const {
    std::lock_guard lk(mu_);
    return model_->width();
}
int Camera::height() const {
    std::lock_guard lk(mu_);
    return model_->height();
}
bool Camera::rawOutput() const {
    std::lock_guard lk(mu_);
    return model_->raw();
}
std::size_t Camera::frameBytes() const {
    std::lock_guard lk(mu_);
    return model_->frameBytes();
}
std::uint32_t Camera::framesProduced() const {
    std::lock_guard lk(mu_);
    return frameSeq_;
}

std::size_t Camera::produceFrame(std::vector<std::uint8_t>& buf) {
    std::lock_guard lk(mu_);
    return produceFrameLocked(buf);
}

bool Camera::produceYuvFrame(std::vector<std::uint8_t>& buf, int& width, int& height) {
    std::lock_guard lk(mu_);
    // In raw output nothing is rendered, so frameSeq_ does not advance.
    if (model_->raw()) return false;
    produceFrameLocked(buf);
    width = model_->width();
    height = model_->height();
    return true;
}

std::size_t Camera::produceFrameLocked(std::vector<std::uint8_t>& buf) {
    std::size_t n = model_->frameBytes();
    // The buffer never shrinks. After the output gets smaller, bytes past n keep old data, so
    // callers rely on the returned size.
    if (buf.size() < n) buf.resize(n);  // only when the output grows
    // The stamp uses frameSeq_ before the increment, so the first frame carries sequence 0.
    model_->renderFrame(buf.data(), frameSeq_);
    if (model_->raw())
        stampRaw(buf.data(), model_->width(), frameSeq_);
    else
        stampYuv(buf.data(), model_->width(), frameSeq_);
    ++frameSeq_;
    return n;
}

void Camera::applyCfgLocked() { model_->applyCfg(cfg_); }

void Camera::writeValueLocked(std::uint32_t code, const std::uint8_t* in, std::size_t len) {
    values_[codeKey(code)].assign(in, in + len);
    model_->onValue(code, in, len);
}

std::vector<std::uint8_t> Camera::readValueLocked(std::uint32_t code, std::size_t len) {
    std::vector<std::uint8_t> out(len, 0);
    // A pin counts only for read-direction codes. A pin shorter than len leaves trailing zeros,
    // and a longer one is cut to len.
    if (auto p = pinned_.find(codeKey(code)); p != pinned_.end() && codeDirection(code) == kIocRead) {
        copyBytes(out.data(), p->second.data(), std::min(len, p->second.size()));
        return out;
    }
    // Lookup order: pin, then the model's live state, then the last written bytes, then the
    // model's default.
    if (model_->liveValue(code, out.data(), len)) return out;
    auto it = values_.find(codeKey(code));
    if (it != values_.end())
        copyBytes(out.data(), it->second.data(), std::min(len, it->second.size()));
    else
        model_->defaultValue(code, out.data(), len);
    return out;
}

Camera::Result Camera::handle(std::uint32_t code, std::uint32_t direction,
                              const std::uint8_t* in, std::uint32_t len, Scratch& s) {
    // Frames are rendered outside the register lock's long holds only in the
    // sense that rendering is the whole request; nothing else waits long on it.
    std::lock_guard lk(mu_);
    return handleLocked(code, direction, in, len, s);
}

namespace {
// No driver value is longer (the largest tables are a few kilobytes).
constexpr std::uint32_t kMaxValueBytes = 1u << 20;
}  // namespace

Camera::Result Camera::handleLocked(std::uint32_t code, std::uint32_t direction,
                                    const std::uint8_t* in, std::uint32_t len, Scratch& s) {
    const ChipCodes& c = *codes_;
    // Grows s.reply when needed and zeroes the first n bytes. The returned pointer is good only
    // until the next reply() on the same Scratch.
    auto reply = [&](std::size_t n) -> std::uint8_t* {
        if (s.reply.size() < n) s.reply.resize(n);
        if (n) std::memset(s.reply.data(), 0, n);  // an empty reply may have no buffer
        return s.reply.data();
    };
    // Encodes little-endian, but the reply is cut to the requested length; len 2 returns only the
    // two low bytes.
    auto answerU32 = [&](std::uint32_t v) -> Result {
        std::uint8_t* p = reply(4);
        putLe32(p, v);
        return {0, p, std::min<std::size_t>(len, 4)};
    };
    const bool sends = direction == kDirToCamera || direction == kDirBoth;

    // Chip id and version use codes common to every chip, so they are checked before the chip's
    // own table.
    if (code == kGetChipId) return answerU32(chipId_);
    if (code == kGetVersion) return answerU32(opt_.version);

    // Renders now and marks the frame ready, so the next grab sends the very frame whose size was
    // just reported.
    if (code == c.getFrameSize) {
        s.frameBytes = produceFrameLocked(s.frame);
        s.frameReady = true;
        return answerU32(std::uint32_t(s.frameBytes));
    }
    if (code == c.grabFrame) {
        // Without a prior size request, a fresh frame is rendered. Either way the flag is cleared
        // so the following grab renders anew. The reply points into s.frame rather than s.reply.
        if (!s.frameReady) s.frameBytes = produceFrameLocked(s.frame);
        s.frameReady = false;
        return {0, s.frame.data(), std::min<std::size_t>(len, s.frameBytes)};
    }

    if (code == c.readReg || code == c.writeReg || code == kSensorReadReg ||
        code == kSensorWriteReg) {
        // Each request carries a 32-bit little-endian address in bytes 0..3 and a value in bytes
        // 4..7.
        if (!sends || len < 8) return {-1, nullptr, 0};
        const bool sensor = code == kSensorReadReg || code == kSensorWriteReg;
        std::uint32_t addr = getLe32(in);
        if (code == c.writeReg || code == kSensorWriteReg) {
            std::uint32_t v = getLe32(in + 4);
            if (sensor) {
                sensorRegs_[addr] = v;
            } else {
                regs_[addr] = v;
                model_->onRegister(addr, v);
                if (addr == kRegFrameSize || addr == kRegOutputPath) updateOutputLocked();
            }
            return {0, nullptr, 0};
        }
        // A read echoes the request and overwrites bytes 4..7 with the stored value (0 if unset).
        // For example, {addr, anything} comes back as {addr, value}, plus any extra request bytes
        // unchanged.
        auto& store = sensor ? sensorRegs_ : regs_;
        auto it = store.find(addr);
        std::uint8_t* p = reply(len);
        copyBytes(p, in, len);
        putLe32(p + 4, it == store.end() ? 0 : it->second);
        return {0, p, len};
    }

    // Layout: count in bytes 0..3, then entry i has its address at 8+8i and its value at 12+8i.
    // Bytes 4..7 are not read.
    if (code == c.readRegList || code == c.writeRegList) {
        if (!sends || len < 8) return {-1, nullptr, 0};
        std::uint32_t count = getLe32(in);
        // The check cannot underflow because len is at least 8. For example, len 24 holds (24-8)/8
        // = 2 entries, so count 3 is rejected.
        if (count > (len - 8) / 8) return {-1, nullptr, 0};  // list longer than its data
        if (code == c.writeRegList) {
            for (std::uint32_t i = 0; i < count; ++i) {
                std::uint32_t a = getLe32(in + 8 + 8 * i), v = getLe32(in + 12 + 8 * i);
                regs_[a] = v;
                model_->onRegister(a, v);
            }
            // Unlike single writes, a list always recomputes the output, whichever addresses it
            // touched.
            updateOutputLocked();
            return {0, nullptr, 0};
        }
        std::uint8_t* p = reply(len);
        copyBytes(p, in, len);
        for (std::uint32_t i = 0; i < count; ++i) {
            auto it = regs_.find(getLe32(in + 8 + 8 * i));
            // Fills each entry's value slot from the ISP registers only; unknown addresses give 0.
            putLe32(p + 12 + 8 * i, it == regs_.end() ? 0 : it->second);
        }
        return {0, p, len};
    }

    if (code == c.getCfgSize) return answerU32(std::uint32_t(cfg_.size()));
    if (code == c.getCfg) {
        // Copied: a load on the other connection may replace the file while
        // this reply is still on the wire.
        std::size_t n = std::min<std::size_t>(len, cfg_.size());
        // n may be less than len; per Result, the wire pads the rest with zeros.
        std::uint8_t* p = reply(n);
        copyBytes(p, cfg_.data(), n);
        return {0, p, n};
    }
    if (code == c.putCfg) {
        if (!sends) return {-1, nullptr, 0};
        // A put only stages the bytes; nothing is applied until a load names the chip's load path.
        pending_.assign(in, in + len);
        havePending_ = true;
        return {0, nullptr, 0};
    }
    if (code == c.loadCfg) {
        // The agent loads the file from the path it stored the last put at.
        if (!sends || !havePending_) return {-1, nullptr, 0};
        // The path is read as a C string bounded by len, so a request without a terminator still
        // parses.
        std::string path(reinterpret_cast<const char*>(in), strnlen(reinterpret_cast<const char*>(in), len));
        // Any other path is rejected with cfg_ unchanged. pending_ is kept, so a second load
        // applies the same bytes again.
        if (path != c.loadPath) return {-1, nullptr, 0};
        cfg_ = pending_;
        applyCfgLocked();
        return {0, nullptr, 0};
    }

    // Every other code is a driver value: a write stores it (whatever the
    // code's own direction bits say, the host sent data), a read answers what
    // is in force, a write-read stores and echoes.
    std::uint32_t cd = codeDirection(code);
    // Counts as a write when the host sent to the camera, when the code's bits say write, or when
    // they say both and data came in.
    if (direction == kDirToCamera || cd == kIocWrite || (cd == 3 && sends)) {
        if (!sends) return {-1, nullptr, 0};
        writeValueLocked(code, in, len);
        // For a both-ways request, the stored bytes are echoed back as the reply.
        if (direction == kDirBoth) {
            std::uint8_t* p = reply(len);
            copyBytes(p, in, len);
            return {0, p, len};
        }
        return {0, nullptr, 0};
    }
    // The host names the length; beyond what any driver value holds the
    // answer is zeros, which the server sends without a buffer.
    const std::uint32_t n = std::min(len, kMaxValueBytes);
    std::vector<std::uint8_t> v = readValueLocked(code, n);
    std::uint8_t* p = reply(n);
    copyBytes(p, v.data(), n);
    return {0, p, n};
}

}  // namespace qv::sim
