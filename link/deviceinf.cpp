/*
 * Implements the device base: the register-list container, two configuration-file lookups, base
 * behaviour for the operations that derived devices override, the stream-source lifecycle,
 * driver-version checks and the wiring to a session's connections. StartStreamSource and
 * StopStreamSource keep streamActive and sourceType in step with stream_. Every request path
 * relies on RequestGuard, which reads the connected flag and the command connection that attach or
 * the setters supplied.
 */
#include "link/deviceinf.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "cfg/ini.h"

namespace qv {

// ---------------------------------------------------------------------------

void RegList::add(std::uint32_t address, std::uint32_t value) {
    // words_ starts as {count, reserved}; each pair is appended and the count word raised, so
    // after add(a1,v1) and add(a2,v2) words_ is {2,0,a1,v1,a2,v2} and byteLength() is 24.
    words_.push_back(address);
    words_.push_back(value);
    ++words_[0];
}

std::string ReadCfgSensorName(const std::string& cfgPath) {
    return cfg::GetPrivateProfileString(cfgPath, "INFO", "sensor", "unknown", 255);
}

bool CfgTypeMatches(const std::string& cfgPath, const std::string& expectedType) {
    return cfg::GetPrivateProfileString(cfgPath, "INFO", "ISP", "ISP", 255) == expectedType;
}

// ---------------------------------------------------------------------------

TMyInputDev::TMyInputDev(std::int32_t kind) : kindIndex(kind) {}

// Stopping here clears streamActive and runs stream_.Stop even when the owner never stopped the
// stream.
TMyInputDev::~TMyInputDev() { StopStreamSource(); }

bool TMyInputDev::GetFrameSize(int&, int&) { return false; }
bool TMyInputDev::SetOutputFormat(int) { return true; }
std::uint32_t TMyInputDev::GrabFrame(void*, std::uint32_t) { return 0; }
bool TMyInputDev::ReadReg(std::uint32_t, std::uint32_t&) { return true; }
bool TMyInputDev::WriteReg(std::uint32_t, std::uint32_t) { return true; }
bool TMyInputDev::ReadRegList(void*, std::uint32_t) { return true; }
bool TMyInputDev::WriteRegList(const void*, std::uint32_t) { return true; }
bool TMyInputDev::ReadSensorReg(std::uint32_t, std::uint32_t&) { return true; }
bool TMyInputDev::WriteSensorReg(std::uint32_t, std::uint32_t) { return true; }
bool TMyInputDev::ShowTuningWindow(const std::string&) { return true; }
void TMyInputDev::EnableTuning(bool) {}
bool TMyInputDev::IoctlRead(std::uint32_t, void*, std::uint32_t) { return true; }
bool TMyInputDev::IoctlWrite(std::uint32_t, const void*, std::uint32_t) { return true; }
std::string TMyInputDev::GetSensorName(const std::string&) { return "0"; }
bool TMyInputDev::IsInInitMode() { return false; }
void TMyInputDev::SetInitMode(bool) {}

bool TMyInputDev::StartStreamSource(const std::string& streamUrl, const std::string& mapName,
                                    std::uint32_t frameBytes) {
    // Cleared first so a restart never shows the old stream as active while Start runs; on any
    // failure it stays false and sourceType keeps its previous value.
    streamActive = false;
    switch (stream_.Start(streamPlayerPath_, streamUrl, mapName, frameBytes, eventPump_)) {
    case StreamSource::Started::Yes: break;
    case StreamSource::Started::No: return false;
    case StreamSource::Started::BadFrameSize:
        // The header is another program's word; a size that does not fit is
        // a broken stream, not a frame to allocate for.
        Notify("RTSP is failed\n", "Error");
        return false;
    }
    sourceType = kSourceStream;
    streamActive = true;
    return true;
}

void TMyInputDev::StopStreamSource() {
    streamActive = false;
    stream_.Stop();
}

StreamSource::Wait TMyInputDev::WaitStreamFrame(void* buf, std::uint32_t len) {
    return stream_.WaitFrame(buf, len);
}

bool TMyInputDev::DriverVersionAtLeast(int major, int minor, int patch) const {
    // Example: a driver at 2.0.5 gives 205, while asking for 2.1.0 gives 210, so the result is
    // false.
    long long have = (long long)versionMajor * 100 + (long long)versionMinor * 10 + versionPatch;
    long long want = (long long)major * 100 + (long long)minor * 10 + patch;
    return have >= want;
}

std::string TMyInputDev::VersionString() const {
    return std::to_string(versionMajor) + "." + std::to_string(versionMinor) + "." +
           std::to_string(versionPatch);
}

void TMyInputDev::setConnections(SocketConnection* image, SocketConnection* command) {
    imageConnection = image;
    commandConnection = command;
}

void TMyInputDev::attach(LinkSession& session) {
    setConnections(&session.imageConnection, &session.commandConnection);
    setConnectedFlag(&session.connected);
}

bool TMyInputDev::RequestGuard() const {
    // A null flag or a null command connection fails the guard, so every guarded request fails
    // until attach or both setters have run.
    return connectedFlag_ && connectedFlag_->load(std::memory_order_acquire) && commandConnection &&
           commandConnection->isActive();
}

}  // namespace qv
