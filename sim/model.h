#pragma once
// The picture side of the simulated camera: it turns the driver values the
// tool writes into frames. Not thread-safe; the Camera serialises calls.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::sim {

class Model {
public:
    explicit Model(std::uint64_t seed);

    void setOutput(int width, int height, bool raw);
    int width() const { return width_; }
    int height() const { return height_; }
    bool raw() const { return raw_; }
    std::size_t frameBytes() const { return std::size_t(width_) * height_ * 2; }

    // Writes one frame (frameBytes() bytes) for sequence number `seq`.
    void renderFrame(std::uint8_t* out, std::uint32_t seq);

    // A configuration file was applied.
    void applyCfg(const std::vector<std::uint8_t>& cfg);
    // The tool wrote a driver value.
    void onValue(std::uint32_t code, const std::uint8_t* p, std::size_t n);
    // Live state answered by a read code (exposure, gain, current Y...).
    bool liveValue(std::uint32_t code, std::int64_t& out) const;
    // What a read of a never-written value answers.
    void defaultValue(std::uint32_t code, std::uint8_t* out, std::size_t len) const;

private:
    void buildPattern();

    std::uint64_t seed_;
    int width_ = 0, height_ = 0;
    bool raw_ = false;
    std::vector<std::uint8_t> pattern_;  // two frames wide, scrolled per frame
};

}  // namespace qv::sim
