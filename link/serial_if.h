#pragma once
// The serial link to the light box of the automatic white balance run.
//
// A port is reached through two small interfaces, so that everything above
// them runs against a pseudo-terminal or a scripted port in tests:
//  - SerialPort: one open port (the "handle"): write and read with a time-out;
//    closing it (destroying it) puts back the settings it had before it was
//    opened;
//  - SerialPortList: the numbered ports "COM 1", "COM 2", ... of this machine,
//    which it can test and open (link/serialport/ implements it on the
//    platform's serial ports).
//
// Over them the port calls with the time-outs the box needs (a write gets
// 5 ms per byte plus 500 ms, a read 5 ms per byte plus 50 ms) and the box's
// three commands. Packets: 0x5A, the packet's total length, the payload,
// 0x03; multi-byte values little-endian.
//
// No messages are shown here; the callers report. Main thread only: one box
// at a time.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace qv::serial {

inline constexpr int kLightBoxBaud = 57600;

class SerialPort {
public:
    virtual ~SerialPort() = default;
    // Bytes moved before the time-out (ms) ran out; 0 on failure.
    virtual int write(const std::uint8_t* bytes, int count, int timeoutMs) = 0;
    virtual int read(std::uint8_t* buffer, int count, int timeoutMs) = 0;
};
using PortHandle = std::unique_ptr<SerialPort>;

class SerialPortList {
public:
    virtual ~SerialPortList() = default;
    // Port n (1, 2, ...) can be opened for reading and writing, exclusively;
    // it is closed again at once.
    virtual bool exists(int n) = 0;
    // Opens port n exclusively at `baud`, 8 data bits, no parity, 1 stop bit,
    // no flow control, DTR and RTS asserted, keeping its previous settings
    // for the close; nullptr when it cannot be opened.
    virtual PortHandle open(int n, int baud) = 0;
};

// ---- the port calls --------------------------------------------------------
// Time-outs: 5 ms per byte plus 500 ms for a write, 5 ms per byte plus 50 ms
// for a read (the box answers within that).
inline constexpr int writeTimeoutMs(int count) { return 5 * count + 500; }
inline constexpr int readTimeoutMs(int count) { return 5 * count + 50; }

bool PortExists(SerialPortList& ports, int n);
PortHandle OpenPort(SerialPortList& ports, int n, int baud);
// Restores the port's previous settings and closes it; the handle is empty after.
void ClosePort(PortHandle& handle);
// Bytes written / read; 0 on failure or with no handle (the port is not touched).
int WritePort(SerialPort* handle, const std::uint8_t* bytes, int count);
int ReadPort(SerialPort* handle, std::uint8_t* buffer, int count);

// ---- the light box ---------------------------------------------------------
using Packet = std::vector<std::uint8_t>;
// 5A 08 01 01 00 e e 03, e = 0x00 with the flag set, 0xFF with it clear.
Packet lightBoxInitPacket(bool flag);
// 5A 06 01 01 01 03
Packet lightBoxQueryPacket();
// 5A 0E 01 02 00, a b c d as 16-bit little-endian, 03
Packet lightBoxLevelsPacket(int a, int b, int c, int d);
// Whether a status reply comes from the box: bytes 1 and 2, taken as signed
// bytes, add up to a multiple of 256 (both 0, or 0x08 and 0xF8). A reply of
// fewer than three bytes is not the box.
bool isLightBoxReply(const std::uint8_t* reply, int length);

// True when any byte of the initialise packet was written.
bool LightBoxInit(SerialPort* handle, bool flag);
// Sends the status query, reads up to 8 bytes: false when nothing came back;
// otherwise isLightBox tells whether the reply is the box's.
bool LightBoxQuery(SerialPort* handle, bool& isLightBox);
// True when any byte of the levels packet was written.
bool LightBoxSetLevels(SerialPort* handle, int a, int b, int c, int d);
inline bool LightBoxSetLevels(SerialPort* handle, const std::array<int, 4>& l) {
    return LightBoxSetLevels(handle, l[0], l[1], l[2], l[3]);
}

// The search of the white balance run: for port numbers first..last, a port
// that exists is opened at 57600 baud, initialised and asked; the first one
// whose answer is the box's stays open and is returned (with its number in
// *found); every other port is closed before the next is tried.
PortHandle FindLightBox(SerialPortList& ports, int first, int last, int* found = nullptr);

}  // namespace qv::serial
