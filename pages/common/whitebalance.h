#pragma once
// The white balance page both chips share. The engineer photographs a grey
// chart under reference lights and marks the grey patch in the statistics
// view (tools/showimawbform.h); the page keeps each sample's B/G and R/G,
// derives the AWB white zone and the scene gains from them (analysis/awb.h),
// shows samples and zone on a chart whose threshold lines can be dragged,
// and writes the zone into the ISP's registers.
//
// Two modes, one per tab: "Manual" (fifteen samples, one button each) and
// "Auto" (thirteen samples taken every 6 s while a light box on a serial
// port steps through colour temperatures; link/serial_if.h).
//
// "Init" keeps every driver value and register it changes (sensor mode, DRC
// strength, AWB, AE target, auto DRC, auto contrast, FUNC48, register 8) and
// puts the camera in a neutral state; "Apply" (ApplyAll) writes the zone and
// puts the kept values back with AWB switched on. While Init is in force
// threshold edits and drags are written at once and the main window's
// configuration commands are locked.
#include <QColor>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/awb.h"
#include "link/codes.h"
#include "link/serial_if.h"
#include "pages/pagekit.h"
#include "pages/propertypagebase.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QLineSeries;
class QProgressBar;
class QPushButton;
class QScatterSeries;
class QTabWidget;
class QTimer;

namespace qv::pages {

class CurveChart;
class RadioGroup;

// What the chips do differently.
struct WhiteBalanceDesc {
    Chip chip;
    // Slots 4, 10 and 11 differ: (objectName, caption = chart label).
    struct Button {
        const char* name;
        const char* caption;
    };
    Button slot4, slot10, slot11;
    QColor d65Colour;       // the D65 group's colour
    bool analysisNeedsRoi;  // Analysis refuses without a region chosen in the view
};

// The ports the automatic run searches for the light box. The application
// installs the machine's ports (with the configured extra paths); tests
// install their own. Not owned; without one, the machine's ports.
void setLightBoxPorts(serial::SerialPortList* ports);
serial::SerialPortList& lightBoxPorts();

class WhiteBalancePage : public TMyIspPropertyPage {
    Q_OBJECT
public:
    static constexpr int kMessage = 0x6001;  // the statistics view's notice
    static constexpr int kLastPort = 20;     // ports 1..20 are searched
    static constexpr int kSampleMs = 6000;
    static constexpr int kHandPorts = 5;     // "COM1".."COM5" of the hidden port list

    WhiteBalancePage(const WhiteBalanceDesc& desc, QWidget* parent);
    ~WhiteBalancePage() override;

    void PageOpen(const QString& cfgPath) override;
    void LoadCfg(const QString& cfgPath) override;
    void SaveCfg(const QString& cfgPath) override;
    void ApplyAll() override;
    bool PageHide() override { return true; }

    // The buttons and handlers, public for tests.
    void ButtonAWBInitClick();
    void ButtonApplyClick();
    void AnalysisClick();
    void ButtonClearClick();
    void SampleButtonClick(int slot);
    void Button1Click();  // "Start": the automatic run
    // The hidden "IPL Connection" group's "Connect" (the box on the chosen
    // port) and the hidden "Grab Image" (the live picture into the view).
    void ButtonConnectClick();
    void ButtonGrabImageClick();
    void Timer1Timer();   // one automatic sample (tests call it directly)
    void PageControl1Change(int sheet);
    // Enter in a threshold box.
    void ThresholdEnter();
    // The statistics view's notice (message 0x6001).
    void OnStatisticsView(int message, int wParam, int lParam);
    // A drag of line 0..9 on the chart, in chart values (tests drive these).
    bool chartPress(QPointF value, QPoint pixel);
    void chartMove(QPointF value, QPoint pixel);
    void chartRelease();

    const analysis::awb::Model& model() const { return model_; }
    bool inInit() const { return inInit_; }
    int sampleIndex() const { return sampleIndex_; }
    bool lightBoxOpen() const { return bool(lightBox_); }
    QTimer* timer() const { return timer_; }
    QLineSeries* line(int i) const { return lines_[std::size_t(i)]; }
    CurveChart* chart() const { return chart_; }
    QLabel* symbol() const { return symbol_; }

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    struct Saved {
        std::uint32_t get, set;
        std::int32_t neutral;
        std::optional<std::int32_t> value;
    };
    void buildProcedure();
    QWidget* buildManualSheet();
    QWidget* buildAutoSheet();
    QWidget* buildThresholds();
    void buildChart();
    void refresh();
    void switchMode(int mode);
    void showEdits(const std::array<std::string, 12>& texts);
    bool readEdits();
    void drawLines();
    void drawLine(int i);
    void showPoints();
    void showPoint(int mode, int slot);
    void liveWrite();
    void writeZone(bool live);
    void restoreDrivers();
    void hoverLabel(QPointF value, QPoint pixel);
    void showSymbol(const QString& text, const QColor& colour, QPoint pixel);
    int hitLine(QPoint pixel) const;
    QColor groupColour(int slot) const;
    void runAnalysis();
    void endRun(const QString& status);
    void closeLightBox();
    void takeAutoSample();
    void listen(bool on);

    const WhiteBalanceDesc& desc_;
    const ChipCodes& codes_;
    analysis::awb::Model model_;
    bool inInit_ = false;
    bool open_ = false;
    int sampleIndex_ = 0;
    int draggedLine_ = -1;
    std::vector<Saved> saved_;
    std::optional<std::uint32_t> savedReg8_;
    serial::PortHandle lightBox_;
    bool lightBoxFound_ = false;
    bool listening_ = false;

    QPushButton* init_ = nullptr;
    QPushButton* analysis_ = nullptr;
    QPushButton* apply_ = nullptr;
    std::optional<InitProcedure> procedure_;
    QTabWidget* tabs_ = nullptr;
    RadioGroup* source_ = nullptr;
    std::array<QPushButton*, analysis::awb::kSlots> sampleButtons_{};
    QPushButton* start_ = nullptr;
    QComboBox* port_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLineEdit* status_ = nullptr;
    std::array<QLineEdit*, 12> edits_{};  // by zone word 0..11
    std::array<QLabel*, 12> editLabels_{};
    CurveChart* chart_ = nullptr;
    QScatterSeries* series_[2] = {nullptr, nullptr};  // SeriesManual, SeriesAuto
    std::array<QLineSeries*, 10> lines_{};
    QLabel* symbol_ = nullptr;
    QTimer* timer_ = nullptr;
};

}  // namespace qv::pages
