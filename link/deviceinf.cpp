#include "link/deviceinf.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

namespace qv {

namespace {

// ---------------------------------------------------------------------------
// A minimal private-profile read (section and key case-insensitive, value
// trimmed, one pair of surrounding quotes removed, at most bufSize-1
// characters). Local stand-in until the cfg/ INI engine is available to the
// link layer; replace with it then.
std::string trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    std::size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

bool equalsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string readProfileString(const std::string& path, const std::string& section,
                              const std::string& key, const std::string& def,
                              std::size_t bufSize) {
    std::string result = def;
    std::ifstream in(path, std::ios::binary);
    if (in) {
        std::string line;
        bool inSection = false;
        while (std::getline(in, line)) {
            std::string t = trim(line);
            if (t.empty() || t[0] == ';') continue;
            if (t[0] == '[') {
                std::size_t close = t.find(']');
                std::string name = trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
                if (inSection) break;  // the first matching section decides
                inSection = equalsNoCase(name, section);
                continue;
            }
            if (!inSection) continue;
            std::size_t eq = t.find('=');
            if (eq == std::string::npos) continue;
            if (!equalsNoCase(trim(t.substr(0, eq)), key)) continue;
            std::string v = trim(t.substr(eq + 1));
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                v = v.substr(1, v.size() - 2);
            result = v;
            break;
        }
    }
    if (bufSize > 0 && result.size() > bufSize - 1) result.resize(bufSize - 1);
    return result;
}

}  // namespace

// ---------------------------------------------------------------------------

void RegList::add(std::uint32_t address, std::uint32_t value) {
    words_.push_back(address);
    words_.push_back(value);
    ++words_[0];
}

std::string ReadCfgSensorName(const std::string& cfgPath) {
    return readProfileString(cfgPath, "INFO", "sensor", "unknown", 255);
}

bool CfgTypeMatches(const std::string& cfgPath, const std::string& expectedType) {
    return readProfileString(cfgPath, "INFO", "ISP", "ISP", 255) == expectedType;
}

// ---------------------------------------------------------------------------

TMyInputDev::TMyInputDev(std::int32_t kind) : kindIndex(kind) {}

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

bool TMyInputDev::StartStreamSource(const std::string&, const std::string&, std::uint32_t) {
    // The stream player does not exist yet; frames come from the ISP.
    streamActive = false;
    streamView = nullptr;
    return false;
}

void TMyInputDev::StopStreamSource() {
    streamActive = false;
    streamHeader = nullptr;
    streamData = nullptr;
    streamView = nullptr;
    streamMapping = nullptr;
}

bool TMyInputDev::WaitStreamFrame(void* buf, std::uint32_t len) {
    if (!streamHeader || !streamData) return false;
    auto* ready = reinterpret_cast<volatile std::uint8_t*>(streamHeader + 1);
    for (int sleeps = 0;; ++sleeps) {
        if (*ready != 0) {
            std::atomic_thread_fence(std::memory_order_acquire);
            std::memcpy(buf, streamData, len);
            *ready = 0;
            return true;
        }
        if (sleeps >= 1000) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool TMyInputDev::DriverVersionAtLeast(int major, int minor, int patch) const {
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
    return connectedFlag_ && connectedFlag_->load(std::memory_order_acquire) && commandConnection &&
           commandConnection->isActive();
}

}  // namespace qv
