/*
 * Builds the light-box command packets, moves bytes over serial ports, and finds the box by
 * scanning port numbers. FindLightBox opens each port, sends the init packet, then the query, and
 * keeps the port only if the reply passes isLightBoxReply.
 */
#include "link/serial_if.h"

namespace qv::serial {

namespace {
constexpr std::uint8_t kStart = 0x5A, kEnd = 0x03;
constexpr int kQueryReplyMax = 8;

// 0x5A, total length, payload, 0x03.
Packet frame(std::initializer_list<std::uint8_t> payload) {
    Packet p;
    p.reserve(payload.size() + 3);
    p.push_back(kStart);
    // The length byte counts the start, itself, the payload and the end: the query's 3-byte
    // payload gives 5A 06 01 01 01 03.
    p.push_back(std::uint8_t(payload.size() + 3));
    for (std::uint8_t b : payload) p.push_back(b);
    p.push_back(kEnd);
    return p;
}

int send(SerialPort* handle, const Packet& p) { return WritePort(handle, p.data(), int(p.size())); }
}  // namespace

bool PortExists(SerialPortList& ports, int n) { return ports.exists(n); }

PortHandle OpenPort(SerialPortList& ports, int n, int baud) { return ports.open(n, baud); }

void ClosePort(PortHandle& handle) { handle.reset(); }

int WritePort(SerialPort* handle, const std::uint8_t* bytes, int count) {
    // Null pointers or a non-positive count return 0 without touching the port; the timeout scales
    // with count.
    if (!handle || !bytes || count <= 0) return 0;
    return handle->write(bytes, count, writeTimeoutMs(count));
}

int ReadPort(SerialPort* handle, std::uint8_t* buffer, int count) {
    if (!handle || !buffer || count <= 0) return 0;
    return handle->read(buffer, count, readTimeoutMs(count));
}

Packet lightBoxInitPacket(bool flag) {
    const std::uint8_t e = flag ? 0x00 : 0xFF;
    return frame({0x01, 0x01, 0x00, e, e});
}

Packet lightBoxQueryPacket() { return frame({0x01, 0x01, 0x01}); }

Packet lightBoxLevelsPacket(int a, int b, int c, int d) {
    auto lo = [](int v) { return std::uint8_t(v & 0xFF); };
    auto hi = [](int v) { return std::uint8_t((v >> 8) & 0xFF); };
    // Each level goes low byte first, so 300 becomes 2C 01; bits above 16 are dropped.
    return frame({0x01, 0x02, 0x00, lo(a), hi(a), lo(b), hi(b), lo(c), hi(c), lo(d), hi(d)});
}

bool isLightBoxReply(const std::uint8_t* reply, int length) {
    if (!reply || length < 3) return false;
    // The two bytes after the start are read as signed and must cancel modulo 256, e.g. 0x08 and
    // 0xF8 give 8 + (-8) = 0.
    const int sum = int(std::int8_t(reply[1])) + int(std::int8_t(reply[2]));
    return sum % 256 == 0;
}

bool LightBoxInit(SerialPort* handle, bool flag) { return send(handle, lightBoxInitPacket(flag)) > 0; }

bool LightBoxQuery(SerialPort* handle, bool& isLightBox) {
    send(handle, lightBoxQueryPacket());  // the answer tells whether it arrived
    std::uint8_t reply[kQueryReplyMax] = {};
    const int n = ReadPort(handle, reply, kQueryReplyMax);
    // Only an empty read fails; a reply of the wrong form returns true with isLightBox false.
    if (n <= 0) return false;
    isLightBox = isLightBoxReply(reply, n);
    return true;
}

bool LightBoxSetLevels(SerialPort* handle, int a, int b, int c, int d) {
    return send(handle, lightBoxLevelsPacket(a, b, c, d)) > 0;
}

PortHandle FindLightBox(SerialPortList& ports, int first, int last, int* found) {
    // The range is inclusive; a port that fails init, query or the reply check is closed before
    // the next number, and nullptr means none answered.
    for (int n = first; n <= last; ++n) {
        if (!PortExists(ports, n)) continue;
        PortHandle h = OpenPort(ports, n, kLightBoxBaud);
        bool isBox = false;
        if (h && LightBoxInit(h.get(), true) && LightBoxQuery(h.get(), isBox) && isBox) {
            if (found) *found = n;
            return h;
        }
        ClosePort(h);
    }
    return nullptr;
}

}  // namespace qv::serial
