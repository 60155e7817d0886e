#pragma once
// The auto adjust page both chips share ("Auto Adjustment"): it edits the
// nine gain-indexed parameter sets of the camera (analysis/autoadjust.h).
//
// "Init" fixes the gain levels from the sensor's maximum gain, switches off
// the driver's own adaptation, the automatic DRC and contrast, and selects
// level 0. Selecting a level limits the exposure loop to that level's gain
// (so the picture shows that level's noise), shows the level's values and
// sends every per-level value of it; from then on each control commit writes
// its value to the camera at once, in the form the ISP takes (QV5310 family:
// registers; QV5320: one request per value). "Apply" sends the whole set
// table, "Finish" restores the camera and copies the top level into the
// unused levels above it. The post NR Y levels are shaped in the noise level
// chart (noiselevelchart.h), which tells the page of each edit.
//
// What the chips do differently is the description below plus the control
// table of each chip in the .cpp; the QV5320's table window lives in its
// thin class (qv5320/qv5320_autoadjustpage.h).
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/autoadjust.h"
#include "link/codes.h"
#include "pages/propertypagebase.h"

class QGroupBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;
class QComboBox;

namespace qv::pages {

class InitProcedure;
class RadioGroup;
class RowGrid;
class ScrollEditPair;

struct AutoAdjustDesc {
    Chip chip;
    const ChipCodes& codes;
    const AutoAdjustCodes& adj;
};

class AutoAdjustPage : public TMyIspPropertyPage {
    Q_OBJECT
public:
    // The values the QV5320's table window edits.
    enum class Field { Cb, Cr, RawNr, CiNr, Dpc, Sharpen, Saturation, Contrast, Tmnr };
    // What a commit or a level change sends (per chip, in the .cpp).
    enum class Fn { DpcMode, DpcStrength, Dpcn, RawNr, Ctk, CiNr, HbY, HbC, Sharpen, SharpenNr, Contrast,
                    Saturation, Var, EdgeTh, Dpc };

    AutoAdjustPage(const AutoAdjustDesc& desc, QWidget* parent);
    ~AutoAdjustPage() override;

    void LoadCfg(const QString& cfgPath) override;
    void SaveCfg(const QString& cfgPath) override;
    // Values go out as they change, the table by "Apply".
    void ApplyAll() override {}
    bool IsInInitMode() override;
    void SetInitMode(bool enter) override;

    void ButtonInitClick();
    void ButtonFinishClick();
    void ButtonApplyClick();
    void ButtonNoiseChartClick();
    // Selecting gain level `index` (the radio group's item).
    void RadioGroupGainLevelClick(int index);
    // The live readings, every 1000 ms while calibrating (tests call it).
    void Timer1Timer();
    // The noise level chart's notice that its values were edited.
    void noiseChartEdited();

    const analysis::adj::AdjSet& set() const { return set_; }
    const analysis::adj::GainLevels& levels() const { return levels_; }
    int level() const { return level_; }
    QTimer* timer() const { return timer_; }
    // The waits after Init's and Finish's switches (tests set them to 0).
    int initSettleMs = 1000, finishSettleMs = 500;

protected:
    void FillControls() override;
    // After Init's levels are known / after a level change (the QV5320's
    // table window follows them).
    virtual void levelsChanged() {}
    virtual void levelSelected() {}
    virtual void calibrationEnded() {}
    // A value of level `level` changed outside the page's own controls: stores
    // it (field of the set, or the first Cb / Cr noise level) and, for the
    // current level, shows and sends it as a control commit would.
    void setValue(Field f, int level, std::int32_t value);
    std::int32_t valueOf(Field f, int level) const;
    QGroupBox* procedureBox() const { return procedureBox_; }
    const AutoAdjustDesc& desc() const { return desc_; }
    RadioGroup* gainLevelGroup() const { return gainLevel_; }
    bool calibrating() const { return calibrating_; }

public:

    struct Control;

private:
    void buildProcedure();
    void buildGroups();
    QGroupBox* buildGroup(const char* title, const char* name, const std::vector<const Control*>& rows);
    void buildPostNr(RowGrid& grid);
    ValueRef refOf(const Control& c);
    void sendFn(Fn f);
    void sendLevel();
    void sendMrnr();
    void refreshChart(bool fromScratch);
    void fillPostNr();
    void showVarTexts();
    void PostNrCellChanged(int column);
    void setEditing(bool on);
    void showReadings(bool on);
    void endCalibration();
    bool readMaximumGain(std::int64_t& m);
    void rebuildLevelItems();
    void settle(int ms);
    void writeReg(std::uint32_t address, std::uint32_t value);
    void writeRegs(const std::vector<analysis::RegWrite>& regs);
    void modifyReg(std::uint32_t address, std::uint32_t mask, std::uint32_t bits);

    const AutoAdjustDesc desc_;  // a copy: chip classes pass a temporary
    analysis::adj::AdjSet set_;
    analysis::adj::GainLevels levels_;
    int level_ = 0;
    bool calibrating_ = false;
    struct Saved {
        std::int32_t autoDrc = 0, autoContrast = 0, adjustEnable = 1;
    } saved_;

    QGroupBox* procedureBox_ = nullptr;
    QPushButton* init_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* finish_ = nullptr;
    std::unique_ptr<InitProcedure> procedure_;
    RadioGroup* gainLevel_ = nullptr;
    QLineEdit* gain_ = nullptr;
    QLineEdit* y_ = nullptr;
    QComboBox* dpcMode_ = nullptr;
    QTableWidget* postNrY_ = nullptr;
    ScrollEditPair* cb_ = nullptr;
    ScrollEditPair* cr_ = nullptr;
    ScrollEditPair* edgeTh_ = nullptr;
    std::vector<QWidget*> groups_;
    std::vector<std::pair<bool, ScrollEditPair*>> varPairs_;  // (QV5310 scale, pair)
    QTimer* timer_ = nullptr;
    bool filling_ = false;
};

}  // namespace qv::pages
