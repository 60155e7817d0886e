#pragma once
// The one implementation behind TMyIspDevQV5310 and TMyIspDevQV5320. The two
// chip families behave the same and differ only in what IspChipDesc holds:
// the chip's ChipCodes (codes, chip id, configuration type, camera-side path)
// and a message text.
#include <cstdint>
#include <string>

#include "link/deviceinf.h"

namespace qv {

struct IspChipDesc {
    std::int32_t kindIndex;
    const ChipCodes& codes;       // chip id, names, driver codes (link/codes.h)
    const char* mismatchMessage;  // ShowTuningWindow's text for a file of the other chip
};

// The smallest configuration file the tool accepts from the camera.
constexpr std::uint32_t kMinCfgSize = 32;
// The largest it will allocate for; a bigger announced size is refused.
constexpr std::uint32_t kMaxCfgSize = 16u << 20;
// The largest frame the camera may announce (a 4096 x 4096 YUV 4:2:2 frame is
// 32 MiB). A larger size is a broken answer, not a frame to read and drop.
constexpr std::uint32_t kMaxFrameBytes = 64u << 20;

class TMyIspDev : public TMyInputDev {
public:
    explicit TMyIspDev(const IspChipDesc& desc);

    bool Open(const std::string& cfgPath) override;
    bool GetFrameSize(int& width, int& height) override;
    bool SetOutputFormat(int format) override;
    std::uint32_t GrabFrame(void* buf, std::uint32_t len) override;
    bool ReadReg(std::uint32_t address, std::uint32_t& value) override;
    bool WriteReg(std::uint32_t address, std::uint32_t value) override;
    bool ReadRegList(void* buf, std::uint32_t len) override;
    bool WriteRegList(const void* buf, std::uint32_t len) override;
    bool ReadSensorReg(std::uint32_t address, std::uint32_t& value) override;
    bool WriteSensorReg(std::uint32_t address, std::uint32_t value) override;
    bool ShowTuningWindow(const std::string& cfgPath) override;
    void EnableTuning(bool enable) override;
    bool LoadCfgToPages(const std::string& cfgPath) override;
    bool SaveCfgFromPages(const std::string& cfgPath) override;
    bool IoctlRead(std::uint32_t code, void* buf, std::uint32_t len) override;
    bool IoctlWrite(std::uint32_t code, const void* buf, std::uint32_t len) override;
    bool DownloadCfg(const std::string& path) override;
    bool UploadCfg(const std::string& path) override;
    std::string GetSensorName(const std::string& cfgPath) override;
    bool IsInInitMode() override;
    void SetInitMode(bool enter) override;
    std::string DisplayName() const override { return desc_.codes.displayName; }

    // The type check: INFO/ISP of the file equals this chip's type.
    bool CfgMatches(const std::string& cfgPath) const;
    const IspChipDesc& desc() const { return desc_; }

private:
    const IspChipDesc& desc_;
};

}  // namespace qv
