#pragma once
// The windows behind the main window's "Utilities" buttons: each button that
// passes the main window's gate (a picture and a ROI frame wider than one
// pixel) opens its measurement window, created on first use and kept until
// the main window goes. The four average-information items share one window.
#include <QObject>
#include <memory>

namespace qv::tools {
class TFormImgCal_AvgInfo;
class TFormImgCal_Histogram;
class TFormImgCal_LevelMeter;
class TFormImgCal_VectorScope;
class TMeasureSource;
class TMeasureWindow;
}  // namespace qv::tools

namespace qv::app {

class TFormMain;

class TUtilityWindows : public QObject {
    Q_OBJECT
public:
    // Listens to formMain's utilityRequested; a child of formMain.
    explicit TUtilityWindows(TFormMain& formMain);
    ~TUtilityWindows() override;

    // Opens the window of item 0..6 ("Level Meter", "Average Info",
    // "Vector Scope", "Spatial Noise", "Histogram", "Vignetting",
    // "Temporal Noise").
    void open(int item);

    tools::TFormImgCal_LevelMeter* levelMeter = nullptr;
    tools::TFormImgCal_VectorScope* vectorScope = nullptr;
    tools::TFormImgCal_Histogram* histogram = nullptr;
    tools::TFormImgCal_AvgInfo* avgInfo = nullptr;

private:
    template <class Window>
    Window* ensure(Window*& w);
    void present(tools::TMeasureWindow* w);

    TFormMain& formMain_;
    std::unique_ptr<tools::TMeasureSource> source_;
};

}  // namespace qv::app
