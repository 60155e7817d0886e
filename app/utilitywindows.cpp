#include "app/utilitywindows.h"

#include "app/mainform.h"
#include "tools/imgcal_avginfoform.h"
#include "tools/imgcal_histogramform.h"
#include "tools/imgcal_levelmeterform.h"
#include "tools/imgcal_vectorscopeform.h"

namespace qv::app {

namespace {

enum UtilityItem { LevelMeter, AverageInfo, VectorScope, SpatialNoise, Histogram, Vignetting, TemporalNoise };

// The average-information mode of each item that opens that window.
int avgInfoMode(int item) {
    switch (item) {
    case AverageInfo: return 0;
    case SpatialNoise: return 1;
    case Vignetting: return 2;
    case TemporalNoise: return 3;
    default: return -1;
    }
}

// The main window's picture state as the measurement windows read it.
class MainWindowSource : public tools::TMeasureSource {
public:
    explicit MainWindowSource(TFormMain& m) : m_(m) {}
    const QImage& sourceImage() const override { return m_.sourceImage; }
    analysis::Roi roiRect() const override {
        return analysis::Roi{m_.roiRect.Left, m_.roiRect.Top, m_.roiRect.Right, m_.roiRect.Bottom};
    }
    bool roiDrawing() const override { return m_.roiDrawing(); }
    const QImage& roiImage(int index) const override { return m_.roiImages[std::size_t(index & 1)]; }
    int roiIndex() const override { return m_.roiIndex; }
    QWidget* centreOver() const override { return &m_; }

private:
    TFormMain& m_;
};

}  // namespace

TUtilityWindows::TUtilityWindows(TFormMain& formMain)
    : QObject(&formMain), formMain_(formMain), source_(std::make_unique<MainWindowSource>(formMain)) {
    setObjectName(QStringLiteral("UtilityWindows"));
    connect(&formMain, &TFormMain::utilityRequested, this, &TUtilityWindows::open);
}

TUtilityWindows::~TUtilityWindows() = default;

template <class Window>
Window* TUtilityWindows::ensure(Window*& w) {
    if (!w) w = new Window(&formMain_);
    return w;
}

void TUtilityWindows::present(tools::TMeasureWindow* w) {
    w->show();
    w->raise();
}

void TUtilityWindows::open(int item) {
    switch (item) {
    case LevelMeter:
        ensure(levelMeter)->Init(source_.get());
        present(levelMeter);
        return;
    case VectorScope:
        ensure(vectorScope)->Init(source_.get());
        present(vectorScope);
        return;
    case Histogram:
        ensure(histogram)->Init(source_.get());
        present(histogram);
        return;
    default:
        break;
    }
    const int mode = avgInfoMode(item);
    if (mode < 0) return;
    const bool shown = avgInfo && avgInfo->isVisible();
    ensure(avgInfo)->Init(source_.get(), mode);
    // Only "Average Info" and "Spatial Noise" name the window.
    const QString caption = tools::avgInfoTitle(mode);
    if (!caption.isEmpty()) avgInfo->setWindowTitle(caption);
    present(avgInfo);
    // Already shown, maybe in another mode: the new mode's figures at once.
    if (shown) avgInfo->refreshNow();
}

}  // namespace qv::app
