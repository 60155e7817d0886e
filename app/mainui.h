#pragma once
// The main window's controls, built in one place: the tool bar, the side
// panel (Config Switch, YUV Level, information grid, "Image Analysis" with
// the Utilities) and the picture area beside it. The builder only makes and
// lays out widgets; the window wires their events.
#include <array>

class QButtonGroup;
class QGroupBox;
class QMainWindow;
class QPushButton;
class QSplitter;
class QTableWidget;
class QTimer;
class QToolBar;
class QToolButton;

namespace qv::app {

class TImgDisplay;
class TScrollBoxDisplay;
class TShapeROI;

inline constexpr int kUtilityCount = 7;
// The "Utilities" items in order; a click hands its index to the window.
inline constexpr const char* kUtilityItems[kUtilityCount] = {
    "Level Meter", "Average Info", "Vector Scope", "Spatial Noise", "Histogram", "Vignetting", "Temporal Noise"};

struct MainControls {
    QToolBar* ToolBar1 = nullptr;
    QToolButton *BtnInputModule = nullptr, *BtnSetIni = nullptr, *BtnSaveAs = nullptr, *BtnUpload = nullptr,
                *BtnStart = nullptr, *BtnStop = nullptr, *BtnControl = nullptr, *BtnLoadImage = nullptr,
                *BtnPictureSave = nullptr, *BtnSaveRaw = nullptr, *BtnZoomIn = nullptr, *BtnZoomReset = nullptr,
                *BtnZoomOut = nullptr, *ToolButtonPauseImage = nullptr;
    QGroupBox* RadioGroupCfg = nullptr;
    QButtonGroup* RadioGroupCfgButtons = nullptr;
    QGroupBox* RadioGroupYUVLevel = nullptr;
    QButtonGroup* RadioGroupYUVLevelButtons = nullptr;
    QTableWidget* StrGridInfo = nullptr;
    QGroupBox* CategoryButtons1 = nullptr;
    std::array<QPushButton*, kUtilityCount> Utilities{};
    QSplitter* Splitter1 = nullptr;
    TScrollBoxDisplay* ScrBoxDisplay = nullptr;
    TImgDisplay* ImgDisplay = nullptr;
    TShapeROI* ShapeROI = nullptr;
    QTimer* TimerFps = nullptr;
};

// Builds every control of the window into c.
void BuildMainUi(QMainWindow& window, MainControls& c);

// Enables the tool buttons for toolbar state 2 (connected, not previewing) or
// 3 (previewing) from one table; other states leave the buttons as they are.
// The ROI frame is hidden in every state but 3.
void ApplyToolbarState(MainControls& c, int state, bool streamActive);

}  // namespace qv::app
