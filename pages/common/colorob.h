#pragma once
// The black level page both chips share ("ColorOB"): three scroll bars set
// the optical-black offsets of R, G (both greens) and B in steps of -4 codes,
// pushed to the camera at the end of every scroll. "Init" freezes the
// exposure on a dark frame and switches off what would disturb it; "Restore"
// hands control back. The numbers are analysis/blacklevel's.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "analysis/blacklevel.h"
#include "link/codes.h"
#include "pages/procedurepage.h"

class QCheckBox;
class QPushButton;

namespace qv::pages {

class InitProcedure;
class ScrollEditPair;

struct ColorObDesc {
    const ChipCodes& codes;  // sensor mode, DRC strength, adjust enable, FUNC48
    bool autoContrast;       // Init saves, clears and restores the auto contrast (QV5310)
    bool keepsReg12;         // Init clears bit 21 of register 12, Restore puts it back (QV5320)
};

class ColorObPage : public ProcedurePage {
    Q_OBJECT
public:
    ColorObPage(const ColorObDesc& desc, QWidget* parent);
    ~ColorObPage() override;

    // LoadCfg, the bars from the offsets, ApplyAll, then Restore (which does
    // nothing outside calibration mode).
    void PageOpen(const QString& cfgPath) override;
    // The offsets into the model and onto the bars (nothing is sent).
    void LoadCfg(const QString& cfgPath) override;
    void SaveCfg(const QString& cfgPath) override;
    // The edits into the offsets (both greens from G), then 0x108 and 0x10C.
    void ApplyAll() override;

    // Nothing without the command connection; Restore nothing outside
    // calibration mode.
    void ButtonInitClick();
    void ButtonRestoreClick();

    // How Init lets the exposure loop settle (1000 ms); tests pass their own.
    void setSettleWait(std::function<void(int ms)> wait) { settleWait_ = std::move(wait); }
    const analysis::ob::Model& model() const { return model_; }

private:
    void startProcedure() override;
    void endProcedure() override;
    void showOffsets();
    void syncFromR(int position);
    void initSwitches();
    void initRegisters();

    ColorObDesc desc_;
    analysis::ob::Model model_;
    std::function<void(int)> settleWait_;

    // What Init keeps for Restore.
    struct Saved {
        std::optional<std::int32_t> sensorMode, sensorModeAgain, drcAgain;
        // DRC strength, auto adjust enable, auto DRC, auto contrast, FUNC48
        std::array<std::optional<std::int32_t>, 5> switches;
        std::optional<std::uint32_t> reg8, reg12, reg254, reg258;
    } saved_;

    QCheckBox* sync_ = nullptr;
    std::array<ScrollEditPair*, 3> rows_{};  // R, G, B
    QPushButton* init_ = nullptr;
    QPushButton* restore_ = nullptr;
};

}  // namespace qv::pages
