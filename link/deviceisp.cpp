/*
 * Implements both chip families with one class: each operation passes the request guard, then
 * becomes a driver request using the codes in the chip's descriptor, on the command connection or,
 * for frames, the image connection. Open must succeed first, since it confirms the chip id and
 * fills the version and sensor name. Configuration files move between camera and disk through
 * DownloadCfg and UploadCfg. Tuning-window operations go to the tuning host when one is set and
 * otherwise report success, and while a stream source is active, frame size and frames come from
 * it instead of the camera.
 */
#include "link/deviceisp.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <vector>

#include "cfg/fileio.h"
#include "link/deviceqv5310.h"
#include "link/deviceqv5320.h"

namespace qv {

const IspChipDesc kQV5310Desc{.kindIndex = 0, .codes = kQV5310Codes, .mismatchMessage = "Config file doest not match!"};
const IspChipDesc kQV5320Desc{.kindIndex = 1, .codes = kQV5320Codes, .mismatchMessage = "Config file does not match!"};

TMyIspDev::TMyIspDev(const IspChipDesc& desc) : TMyInputDev(desc.kindIndex), desc_(desc) {}

bool TMyIspDev::CfgMatches(const std::string& path) const { return CfgTypeMatches(path, desc_.codes.ispType); }

bool TMyIspDev::Open(const std::string& path) {
    // cfgPath is set even when the open fails; opened becomes true only at the end.
    cfgPath = path;
    std::uint32_t id = 0;
    if (!CmdRead(commandConnection, ISP_IOC_GET_CHIP_ID, 0, &id, 4)) return false;
    if (id != desc_.codes.chipId) return false;
    std::uint32_t v = 0;
    // An old agent may not know the request: version 0.0.0. A failed request
    // may have filled part of v, which is no version either.
    if (!IoctlRead(ISP_IOC_GET_VERSION, &v, 4)) v = 0;
    // Version word layout: v = 0x00010203 gives 1.2.3, with the major taking the top 16 bits.
    versionMajor = v >> 16;
    versionMinor = (v >> 8) & 0xFF;
    versionPatch = v & 0xFF;
    sensorName = GetSensorName(path);
    opened = true;
    return true;
}

bool TMyIspDev::GetFrameSize(int& width, int& height) {
    // While streaming, the size is the stream's; otherwise the camera's frame-size register is
    // decoded by reg::frameWidth and reg::frameHeight.
    if (streamActive) return streamSource().FrameSize(width, height);
    std::uint32_t v = 0;
    if (!ReadReg(reg::kFrameSize, v)) return false;
    width = reg::frameWidth(v);
    height = reg::frameHeight(v);
    return true;
}

bool TMyIspDev::SetOutputFormat(int format) {
    std::uint32_t v = 0;
    if (!ReadReg(reg::kOutputPath, v)) return false;
    constexpr std::uint32_t mask = reg::kOutputPathMask;
    // Only the output-path bits change: 0 selects raw, 1 clears them, 2 selects YUV, and any other
    // value fails before anything is written. The result reflects the read; the write's answer is
    // not checked.
    switch (format) {
    case 0: v = (v & ~mask) | reg::kOutputRaw; break;
    case 1: v &= ~mask; break;
    case 2: v = (v & ~mask) | reg::kOutputYuv; break;
    default: return false;
    }
    WriteReg(reg::kOutputPath, v);
    return true;
}

std::uint32_t TMyIspDev::GrabFrame(void* buf, std::uint32_t len) {
    if (streamActive) {
        switch (WaitStreamFrame(buf, len)) {
        // Failed falls through to stop the stream and report it, so the next call reads from the
        // camera.
        case StreamSource::Wait::Frame: return len;
        case StreamSource::Wait::Stopped: return 0;  // the tool stopped it: no message
        case StreamSource::Wait::Failed: break;
        }
        StopStreamSource();
        Notify("RTSP is failed\n", "Error");
        return 0;
    }
    if (!RequestGuard()) return 0;
    std::uint32_t n = 0;
    // An announced size above kMaxFrameBytes is treated like a failed request.
    if (!CmdRead(imageConnection, desc_.codes.getFrameSize, 0, &n, 4) || n > kMaxFrameBytes) {
        Notify("ISP_IOC_GET_FRAME_SIZE is failed\n", "Error");
        return 0;
    }
    if (!IsChannelActive(imageConnection)) return 0;
    // The camera decides how many bytes come. A frame larger than the
    // caller's buffer fills the buffer and the rest is read and dropped, so
    // the buffer never overflows and the connection stays in step.
    bool ok = n <= len ? CmdRead(imageConnection, desc_.codes.grabFrame, 0, buf, n)
                       : CmdReadTruncated(imageConnection, desc_.codes.grabFrame, 0, buf, n, len);
    if (!ok) {
        Notify("ISP_IOC_GRAB_FRAME is failed\n", "Error");
        return 0;
    }
    // Example: n = 1000 and len = 600 put 600 bytes in buf and read and drop 400. The return is
    // len even when n is smaller, and then buf past n keeps its earlier contents.
    return len;
}

bool TMyIspDev::ReadReg(std::uint32_t address, std::uint32_t& value) {
    if (!RequestGuard()) return false;
    // The address goes out in the first word and the answer overwrites the pair in place, leaving
    // the register value in the second word.
    std::uint32_t pair[2] = {address, 0};
    if (!CmdWriteRead(commandConnection, desc_.codes.readReg, 0, pair, sizeof pair)) return false;
    value = pair[1];
    return true;
}

bool TMyIspDev::WriteReg(std::uint32_t address, std::uint32_t value) {
    if (!RequestGuard()) return false;
    std::uint32_t pair[2] = {address, value};
    return CmdWrite(commandConnection, desc_.codes.writeReg, 0, pair, sizeof pair);
}

bool TMyIspDev::ReadRegList(void* buf, std::uint32_t len) {
    if (!RequestGuard()) return false;
    // The exchange's outcome is returned: a failed read leaves the list's
    // values unfilled and callers must not take them for register contents.
    return CmdWriteRead(commandConnection, desc_.codes.readRegList, 0, buf, len);
}

bool TMyIspDev::WriteRegList(const void* buf, std::uint32_t len) {
    if (!RequestGuard()) return false;
    return CmdWrite(commandConnection, desc_.codes.writeRegList, 0, buf, len);
}

bool TMyIspDev::ReadSensorReg(std::uint32_t address, std::uint32_t& value) {
    if (!RequestGuard()) return false;
    std::uint32_t pair[2] = {address, 0};
    if (!CmdWriteRead(commandConnection, SENSOR_IOC_READ_REG, 0, pair, sizeof pair)) return false;
    value = pair[1];
    return true;
}

bool TMyIspDev::WriteSensorReg(std::uint32_t address, std::uint32_t value) {
    if (!RequestGuard()) return false;
    std::uint32_t pair[2] = {address, value};
    return CmdWrite(commandConnection, SENSOR_IOC_WRITE_REG, 0, pair, sizeof pair);
}

bool TMyIspDev::ShowTuningWindow(const std::string& path) {
    // The type check comes first; a file of the other chip shows the descriptor's message and
    // leaves cfgPath unchanged. Without a tuning host the call still succeeds.
    if (!CfgMatches(path)) {
        Notify(desc_.mismatchMessage, "Error");
        return false;
    }
    cfgPath = path;
    return tuningHost_ ? tuningHost_->ShowTuningWindow(path) : true;
}

void TMyIspDev::EnableTuning(bool enable) {
    if (tuningHost_) tuningHost_->EnableTuning(enable);
}

bool TMyIspDev::LoadCfgToPages(const std::string& path) {
    // Unlike ShowTuningWindow, cfgPath is taken before the type check, so a rejected file still
    // becomes cfgPath; sensorName is refreshed only for a match.
    cfgPath = path;
    if (!CfgMatches(path)) return false;
    sensorName = GetSensorName(path);
    return tuningHost_ ? tuningHost_->LoadCfgToPages(path) : true;
}

bool TMyIspDev::SaveCfgFromPages(const std::string& path) {
    return tuningHost_ ? tuningHost_->SaveCfgFromPages(path) : true;
}

bool TMyIspDev::IoctlRead(std::uint32_t code, void* buf, std::uint32_t len) {
    if (!RequestGuard()) return false;
    return CmdRead(commandConnection, code, 0, buf, len);
}

bool TMyIspDev::IoctlWrite(std::uint32_t code, const void* buf, std::uint32_t len) {
    if (!RequestGuard()) return false;
    return CmdWrite(commandConnection, code, 0, buf, len);
}

bool TMyIspDev::DownloadCfg(const std::string& path) {
    std::uint32_t n = 0;
    if (!IoctlRead(desc_.codes.getCfgSize, &n, 4)) return false;
    // Sizes outside 32 bytes to 16 MiB are refused before any allocation, and an allocation
    // failure returns false instead of throwing.
    if (n < kMinCfgSize || n > kMaxCfgSize) return false;
    std::vector<char> data;
    try {
        data.resize(n);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!IoctlRead(desc_.codes.getCfg, data.data(), n)) return false;

    // A failed or interrupted write never leaves a half-written file behind.
    if (!cfg::WriteFileAtomic(path, std::string(data.data(), n))) return false;
    // cfgPath and sensorName change only once the file is on disk.
    cfgPath = path;
    sensorName = GetSensorName(path);
    return true;
}

bool TMyIspDev::UploadCfg(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    // Because the file was opened at its end, tellg gives its size; an empty file sends a
    // zero-length request.
    std::streamoff size = in.tellg();
    if (size < 0 || size > std::streamoff(kMaxCfgSize)) return false;
    std::vector<char> data(static_cast<std::size_t>(size));
    in.seekg(0);
    if (size > 0 && !in.read(data.data(), size)) return false;
    if (!IoctlWrite(desc_.codes.putCfg, data.data(), std::uint32_t(size))) return false;
    // The camera applies the file it was just given; its answer is not needed.
    char cameraPath[20] = {};
    // The camera-side path is cut to 19 characters plus a terminator, and the zeroed buffer makes
    // the request always 20 bytes long.
    std::snprintf(cameraPath, sizeof cameraPath, "%s", desc_.codes.loadPath);
    IoctlWrite(desc_.codes.loadCfg, cameraPath, sizeof cameraPath);
    return true;
}

std::string TMyIspDev::GetSensorName(const std::string& path) { return ReadCfgSensorName(path); }

bool TMyIspDev::IsInInitMode() { return tuningHost_ ? tuningHost_->IsInInitMode() : false; }

void TMyIspDev::SetInitMode(bool enter) {
    if (tuningHost_) tuningHost_->SetInitMode(enter);
}

}  // namespace qv
