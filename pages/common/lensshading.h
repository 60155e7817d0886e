#pragma once
// The lens shading page both chips share: the engineer puts the ISP in a
// neutral state ("Init"), grabs a flat field from the main window's picture,
// runs the analysis (analysis/lsc: centres, gain tables, the host preview of
// the correction) and sends the tables ("Apply"); "Restore" leaves the
// calibration. The analysis of a large picture takes a while, so it runs on a
// worker thread while the page shows its progress.
#include <QImage>
#include <QPoint>
#include <QTimer>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "analysis/lsc.h"
#include "imaging/image.h"
#include "link/codes.h"
#include "pages/propertypagebase.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace qv::pages {

class InitProcedure;
class LscImageView;
class RadioGroup;

class LensShadingPage : public TMyIspPropertyPage {
    Q_OBJECT
public:
    enum Marker { kMarkR = 0, kMarkG = 1, kMarkB = 2, kMarkAll = 3, kMarkAuto = 4 };

    LensShadingPage(Chip chip, QWidget* parent);
    ~LensShadingPage() override;

    // LoadCfg; centre edits "0"; no picture scale; the enable check box from
    // the file (its click writes register 8); segment radius "Auto".
    void PageOpen(const QString& cfgPath) override;
    void LoadCfg(const QString& cfgPath) override;
    void SaveCfg(const QString& cfgPath) override;
    // The tables to the camera, in calibration mode with the camera there only.
    void ApplyAll() override;
    // A scaled stream disables the page (with the message) until a plain one.
    void PageShow() override;

    void ButtonInitClick();
    void ButtonGrabImageClick();
    void ButtonAnalysisClick();
    void ButtonApplyClick();
    void ButtonRestoreClick();
    void CheckBoxLSCClick();

    // The analysis started by "Analysis": running, and waiting for it (the
    // page's poll timer finishes it by itself; tests call this).
    bool analysisRunning() const { return worker_.joinable(); }
    void finishAnalysis();

    // The picture's mouse, in the picture control's coordinates.
    void imageMouseEnter();
    void imageMouseMove(QPoint p);
    void imageMouseLeave();
    void imageMouseUp(QPoint p);

    const analysis::LscModel& model() const { return model_; }
    QPoint marker(int colour) const { return markers_[std::size_t(colour)]; }
    double scale() const { return scale_; }
    bool calibrating() const;

private:
    QGroupBox* buildSettings();
    QGroupBox* buildImageGroup();
    QLineEdit* digitsEdit(QWidget* parent, const char* name, const QString& text);
    void settingChanged(int index);
    void centreEntered(QLineEdit* edit, int colour, bool isX);
    void showPicture(const QImage& source, const QImage& result);
    void placeMarkers(const std::array<int, 2>& r, const std::array<int, 2>& g, const std::array<int, 2>& b);
    void setCentreEdits(const std::array<int, 2>& r, const std::array<int, 2>& g, const std::array<int, 2>& b);
    void redraw();
    void pollAnalysis();
    void showAnalysis(const analysis::LscAnalysis& a);
    void setBusy(bool busy);
    analysis::LscOptions options() const;
    QColor markerColour() const;
    QPoint imagePoint(QPoint p) const;
    void writeEnableBit(bool on);
    void sendTables();

    Chip chip_;
    analysis::LscModel model_;

    // The grabbed picture (W x H) and how it is shown.
    BgrImage picture_;
    QImage source_, result_;
    double scale_ = 0;  // picture pixels per screen pixel; 0 until a picture is shown
    std::array<QPoint, 3> markers_{};

    // The analysis on its worker thread.
    std::thread worker_;
    std::atomic<int> progress_{0};
    std::atomic<bool> workerDone_{false};
    analysis::LscAnalysis pending_;
    analysis::LscModel pendingModel_;
    QTimer poll_;

    // What Init keeps for Restore: the driver values in Init's order, then
    // registers 8, 0x254 and 0x258.
    std::vector<std::optional<std::int32_t>> kept_;
    std::optional<std::uint32_t> reg8_, reg254_, reg258_;

    QPushButton* init_ = nullptr;
    QPushButton* grab_ = nullptr;
    QPushButton* analyse_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* restore_ = nullptr;
    RadioGroup* startPixel_ = nullptr;
    QCheckBox* enable_ = nullptr;
    RadioGroup* setting_ = nullptr;
    RadioGroup* smooth_ = nullptr;
    RadioGroup* centreType_ = nullptr;
    QGroupBox* centreGroup_ = nullptr;
    QGroupBox* segGroup_ = nullptr;
    QCheckBox* segAuto_ = nullptr;
    QLineEdit* segValue_ = nullptr;
    std::array<QLineEdit*, 6> centre_{};  // XR, YR, XG, YG, XB, YB
    std::array<QLineEdit*, 8> weights_{};  // C1..C8
    QGroupBox* imageGroup_ = nullptr;
    LscImageView* input_ = nullptr;
    LscImageView* resultView_ = nullptr;
    QLabel* labelPos_ = nullptr;
    QLabel* labelResult_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    std::unique_ptr<InitProcedure> procedure_;
};

}  // namespace qv::pages
