#pragma once
// The device object: the camera being tuned. It knows its chip family, uses
// the main window's two connections, turns each operation into driver
// requests on the command transport (link/socketinf.h), moves configuration
// files between camera and disk, and forwards the tuning-window operations to
// a TuningHost (link/tuninghost.h).
//
// Naming: every link/ type and function lives in namespace qv and keeps the
// names of the tool's design (TMyInputDev, CmdWrite, ISP_IOC_GET_CHIP_ID...),
// so qv::TMyInputDev, qv::TMyIspDevQV5310, qv::TMyIspDevQV5320.
//
// The concrete classes are in link/deviceqv5310.h and link/deviceqv5320.h;
// both are thin wrappers over the one shared implementation in
// link/deviceisp.h, driven by a table of their differences (IspChipDesc,
// which points at the chip's ChipCodes).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/codes.h"
#include "link/socketinf.h"
#include "link/streamsource.h"
#include "link/tuninghost.h"

namespace qv {

// ---------------------------------------------------------------------------
// Driver operation codes are laid out like Linux ioctl numbers: bits 31..30
// direction, 29..16 payload size, 15..8 driver letter, 7..0 number. The
// transport length, not the size field, decides how many bytes travel.

enum : std::uint32_t { IOC_NONE = 0, IOC_WRITE = 1, IOC_READ = 2 };

constexpr std::uint32_t MakeIoc(std::uint32_t dir, std::uint32_t size, std::uint32_t letter,
                                std::uint32_t nr) {
    return (dir << 30) | ((size & 0x3FFF) << 16) | ((letter & 0xFF) << 8) | (nr & 0xFF);
}
constexpr std::uint32_t IocDir(std::uint32_t code) { return code >> 30; }
constexpr std::uint32_t IocSize(std::uint32_t code) { return (code >> 16) & 0x3FFF; }
constexpr std::uint32_t IocLetter(std::uint32_t code) { return (code >> 8) & 0xFF; }
constexpr std::uint32_t IocNumber(std::uint32_t code) { return code & 0xFF; }

// The codes themselves, shared and per chip, are in link/codes.h.

// Frame sources (sourceType).
constexpr std::int32_t kSourceIsp = 2;     // packed YUV 4:2:2 over the image connection
constexpr std::int32_t kSourceStream = 3;  // 24-bit pixels from the stream source

// ---------------------------------------------------------------------------
// Register list, the payload of the two list requests:
// u32 count, u32 reserved (0), then count pairs {u32 address, u32 value}.
// Stored as host-order 32-bit words; the wire is little-endian and so is
// every host this tool builds for.

class RegList {
public:
    RegList() : words_{0, 0} {}
    void add(std::uint32_t address, std::uint32_t value = 0);
    void clear() { words_.assign({0, 0}); }
    std::uint32_t count() const { return words_[0]; }
    std::uint32_t address(std::size_t i) const { return words_[2 + 2 * i]; }
    std::uint32_t value(std::size_t i) const { return words_[3 + 2 * i]; }
    void setValue(std::size_t i, std::uint32_t v) { words_[3 + 2 * i] = v; }
    void* data() { return words_.data(); }
    const void* data() const { return words_.data(); }
    // 8 + 8 * count
    std::uint32_t byteLength() const { return std::uint32_t(words_.size() * 4); }

private:
    std::vector<std::uint32_t> words_;
};

// ---------------------------------------------------------------------------
// Configuration-file helpers the device classes use.

// Key `sensor` of section INFO, default "unknown".
std::string ReadCfgSensorName(const std::string& cfgPath);
// Key `ISP` of section INFO (default "ISP") compared whole and case-sensitively
// with expectedType ("ISP610" / "ISP618").
bool CfgTypeMatches(const std::string& cfgPath, const std::string& expectedType);

// ---------------------------------------------------------------------------

class TMyInputDev {
public:
    explicit TMyInputDev(std::int32_t kind);
    virtual ~TMyInputDev();
    TMyInputDev(const TMyInputDev&) = delete;
    TMyInputDev& operator=(const TMyInputDev&) = delete;

    // The 21 operations, in slot order. Base behaviour in the comments.
    virtual bool Open(const std::string& cfgPath) = 0;
    virtual bool GetFrameSize(int& width, int& height);                  // false
    virtual bool SetOutputFormat(int format);                            // true
    // Returns len on success, 0 on failure.
    virtual std::uint32_t GrabFrame(void* buf, std::uint32_t len);       // 0
    virtual bool ReadReg(std::uint32_t address, std::uint32_t& value);   // true
    virtual bool WriteReg(std::uint32_t address, std::uint32_t value);   // true
    virtual bool ReadRegList(void* buf, std::uint32_t len);              // true
    virtual bool WriteRegList(const void* buf, std::uint32_t len);       // true
    virtual bool ReadSensorReg(std::uint32_t address, std::uint32_t& value);  // true
    virtual bool WriteSensorReg(std::uint32_t address, std::uint32_t value);  // true
    virtual bool ShowTuningWindow(const std::string& cfgPath);           // true
    virtual void EnableTuning(bool enable);                              // nothing
    virtual bool LoadCfgToPages(const std::string& cfgPath) = 0;
    virtual bool SaveCfgFromPages(const std::string& cfgPath) = 0;
    virtual bool IoctlRead(std::uint32_t code, void* buf, std::uint32_t len);         // true
    virtual bool IoctlWrite(std::uint32_t code, const void* buf, std::uint32_t len);  // true
    virtual bool DownloadCfg(const std::string& path) = 0;
    virtual bool UploadCfg(const std::string& path) = 0;
    virtual std::string GetSensorName(const std::string& cfgPath);       // "0"
    virtual bool IsInInitMode();                                         // false
    virtual void SetInitMode(bool enter);                                // nothing

    // Stream source: frames from the stream player through shared memory
    // (link/streamsource.h). Start runs the player found at
    // streamPlayerPath() and waits for it while calling the event pump; on
    // success streamActive is set and sourceType becomes kSourceStream.
    bool StartStreamSource(const std::string& streamUrl, const std::string& mapName,
                           std::uint32_t frameBytes);
    void StopStreamSource();
    void setStreamPlayerPath(const std::string& path) { streamPlayerPath_ = path; }
    const std::string& streamPlayerPath() const { return streamPlayerPath_; }
    // Called about every millisecond while the stream source starts (the
    // application processes its pending events there).
    void setEventPump(std::function<void()> pump) { eventPump_ = std::move(pump); }
    const StreamSource& streamSource() const { return stream_; }

    // versionMajor*100 + versionMinor*10 + versionPatch >= a*100 + b*10 + c
    // (weighted sums, so 1.10.0 counts as at least 2.0.0).
    bool DriverVersionAtLeast(int major, int minor, int patch) const;
    // "%d.%d.%d"
    std::string VersionString() const;
    // "QV5330" / "QV5320": information grid and file names.
    virtual std::string DisplayName() const = 0;

    // Wiring by the main window (before Open). The device owns none of these.
    void setConnections(SocketConnection* image, SocketConnection* command);
    // The main window's connected flag that the request guard checks.
    void setConnectedFlag(const std::atomic<bool>* flag) { connectedFlag_ = flag; }
    // All three from one session.
    void attach(LinkSession& session);
    void setTuningHost(TuningHost* host) { tuningHost_ = host; }
    TuningHost* tuningHost() const { return tuningHost_; }

    // Request guard: connected flag set, command connection assigned and active.
    bool RequestGuard() const;

    // Data, in the design's order.
    std::int32_t kindIndex;
    std::int32_t sourceType = kSourceIsp;
    std::string sensorName;
    SocketConnection* imageConnection = nullptr;
    SocketConnection* commandConnection = nullptr;
    // Read by the frame-reading thread, cleared by the main thread. The
    // mapping, its header and its frame live in stream_, behind its lock.
    std::atomic<bool> streamActive{false};
    std::uint32_t versionMajor = 0, versionMinor = 0, versionPatch = 0;
    std::string cfgPath;
    bool opened = false;

protected:
    // Waits for the stream's frame-ready byte and copies len bytes.
    StreamSource::Wait WaitStreamFrame(void* buf, std::uint32_t len);

    const std::atomic<bool>* connectedFlag_ = nullptr;
    TuningHost* tuningHost_ = nullptr;
    StreamSource stream_;
    std::string streamPlayerPath_;
    std::function<void()> eventPump_;
};

}  // namespace qv
