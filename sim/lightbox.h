#pragma once
// The lab's light box: four LED channels of 2700 K, 4000 K, 6500 K and
// 9000 K whose light mixes by level, driven over a serial line like the real
// box. The simulator offers it on a pseudo-terminal (qvcamsim --light-box),
// so the tool finds and drives it exactly as it would a box on a serial port.
//
// The box's packets: 0x5A, the total length, the payload, 0x03. It takes
//   initialise  5A 08 01 01 00 e e 03
//   status      5A 06 01 01 01 03
//   levels      5A 0E 01 02 00 a a b b c c d d 03 (16-bit little-endian)
// and acknowledges each with eight bytes A5 00 00 <command> 00 00 00 03,
// whose bytes 1 and 2 are zero as the tool expects of the box; eight, as the
// tool reads an answer of up to eight bytes, so that an acknowledgement left
// unread never splits the next one. A packet that is
// not one of these (a wrong length, end byte or payload, bytes before a
// 0x5A) is dropped and counted, never acted on.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace qv::sim {

using BoxLevels = std::array<int, 4>;

// The colour temperature (kelvin, limited to the lab's 2000..10000) and the
// light level (1 = the lab's normal light at a total level of 400) of a set
// of channel levels; an all-dark box gives level 0 and kelvin 0.
struct BoxLight {
    float kelvin = 0;
    float level = 0;
};
BoxLight boxLight(const BoxLevels& levels);

// The box's byte handling, without any port: bytes in, acknowledgements out.
class LightBoxProtocol {
public:
    // Bytes the box received; returns what it answers. Levels packets are
    // reported through onLevels.
    std::vector<std::uint8_t> feed(const std::uint8_t* bytes, std::size_t n);
    std::function<void(const BoxLevels&)> onLevels;
    std::function<void()> onMalformed;
    int malformed() const { return malformed_; }
    bool initialised() const { return initialised_; }

private:
    bool take(std::vector<std::uint8_t>& out);  // one packet from the buffer; false: needs more
    void drop(std::size_t n);
    std::vector<std::uint8_t> buf_;
    int malformed_ = 0;
    bool initialised_ = false;
    bool resync_ = false;  // dropping the rest of a malformed packet
};

// The box on a pseudo-terminal: the slave's path is what the tool opens.
class LightBoxPty {
public:
    explicit LightBoxPty(LightBoxProtocol& protocol) : protocol_(protocol) {}
    ~LightBoxPty() { stop(); }
    bool start(std::string& error);
    void stop();
    const std::string& path() const { return path_; }

private:
    void loop();
    LightBoxProtocol& protocol_;
    int master_ = -1, slave_ = -1;
    std::string path_;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

}  // namespace qv::sim
