#include "app/bench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <string>

#include "app/mainform.h"
#include "app/serveripdialog.h"
#include "app/utilitywindows.h"
#include "gui/prompter.h"
#include "sim/server.h"
#include "tools/imgcal_avginfoform.h"
#include "tools/imgcal_histogramform.h"
#include "tools/imgcal_levelmeterform.h"
#include "tools/imgcal_vectorscopeform.h"

namespace qv::app {

namespace {

struct Phase {
    double fps = 0, drawMs = 0, paintMs = 0, paintsPerFrame = 0, mainShare = 0;
};

Phase measure(TFormMain& w, int seconds) {
    // Settle, then count.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    w.cost = {};
    const auto c0 = w.frameCount();
    t.restart();
    while (t.elapsed() < seconds * 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double secs = double(t.nsecsElapsed()) / 1e9;
    const auto frames = w.frameCount() - c0;
    Phase p;
    p.fps = frames / secs;
    if (w.cost.frames) p.drawMs = double(w.cost.drawNs) / 1e6 / double(w.cost.frames);
    if (w.cost.paints) p.paintMs = double(w.cost.paintNs) / 1e6 / double(w.cost.paints);
    if (frames) p.paintsPerFrame = double(w.cost.paints) / double(frames);
    p.mainShare = (double(w.cost.drawNs) + double(w.cost.paintNs)) / 1e9 / secs;
    return p;
}

void print(const char* label, const Phase& p) {
    std::printf("%-10s %7.1f fps   row copy + refresh %6.2f ms/frame   paint %6.2f ms (%.2f per frame)   "
                "main thread busy %4.1f %%\n",
                label, p.fps, p.drawMs, p.paintMs, p.paintsPerFrame, p.mainShare * 100.0);
}

void print(const char* label, const tools::TMeasureWindow& m) {
    const auto& c = m.cost;
    std::printf("  %-15s refresh %6.2f ms (%lld refreshes)   paint %6.2f ms (%lld paints)\n", label,
                c.refreshes ? double(c.refreshNs) / 1e6 / double(c.refreshes) : 0.0, c.refreshes,
                c.paints ? double(c.paintNs) / 1e6 / double(c.paints) : 0.0, c.paints);
}

// All four measurement windows open on a full-frame ROI while the stream runs.
void measureWindows(TFormMain& w, int seconds) {
    w.BtnZoomResetClick();
    w.roiRect = TRect{0, 0, w.frameWidth, w.frameHeight};
    auto* utilities = w.findChild<TUtilityWindows*>();
    for (int item : {0, 2, 4, 3}) utilities->open(item);  // level meter, vector scope, histogram, spatial noise
    tools::TMeasureWindow* windows[] = {utilities->levelMeter, utilities->vectorScope, utilities->histogram,
                                        utilities->avgInfo};
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    for (auto* m : windows) m->cost = {};
    const Phase p = measure(w, seconds);
    std::printf("windows: level meter, vector scope, histogram and spatial noise open, ROI %dx%d\n", w.frameWidth,
                w.frameHeight);
    print("zoom 1.0", p);
    const char* names[] = {"Level meter", "Vector scope", "Histogram", "Spatial noise"};
    for (int i = 0; i < 4; ++i) print(names[i], *windows[i]);
    // The other average-information modes, refreshed directly.
    const char* modes[] = {"Average info", "Spatial noise", "Vignetting", "Temporal noise"};
    const int items[] = {1, 3, 5, 6};  // their Utilities items
    for (int mode = 0; mode < 4; ++mode) {
        utilities->open(items[mode]);
        utilities->avgInfo->cost = {};
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            utilities->avgInfo->TimerRefreshTimer();
        }
        print(modes[mode], *utilities->avgInfo);
    }
}

}  // namespace

int RunBench(const AppOptions& options) {
    QTemporaryDir dir;
    qv::sim::Options so;
    so.width = options.benchWidth;
    so.height = options.benchHeight;
    qv::sim::Server sim(so);
    if (!sim.start(0)) {
        std::fprintf(stderr, "bench: the simulator did not start: %s\n", sim.error().c_str());
        return 1;
    }
    gui::ScriptedPrompter prompter;
    gui::PrompterGuard guard(&prompter);
    AppOptions o = options;
    o.host = QStringLiteral("127.0.0.1");
    o.port = sim.port();
    o.toolDir = dir.path();
    o.settingsPath = dir.filePath(QStringLiteral("settings.ini"));
    TFormMain w(o);
    w.serverDialogRunner = [](TdlgSetServer& d) {
        d.btnOK->click();
        return d.result();
    };
    w.resize(1600, 1000);
    w.show();
    QElapsedTimer t;
    t.start();
    while (!(w.toolbarState() == 3 && w.frameCount() > 0) && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (w.toolbarState() != 3) {
        std::fprintf(stderr, "bench: no live picture (%s)\n", qPrintable(prompter.lastText()));
        return 1;
    }
    std::printf("qvisptool bench: %dx%d frames from the in-process simulator, %d s per zoom, platform %s, %d cores\n",
                so.width, so.height, options.benchSeconds, qPrintable(QGuiApplication::platformName()),
                QThread::idealThreadCount());
    // Every zoom step, from the smallest to the largest.
    w.BtnZoomResetClick();
    while (w.zoomIndex > 0) w.BtnZoomOutClick();
    for (int i = 0; i < kZoomCount; ++i) {
        if (i > 0) w.BtnZoomInClick();
        const std::string label = QString::asprintf("zoom %.2f", double(zoomTable[w.zoomIndex])).toStdString();
        print(label.c_str(), measure(w, options.benchSeconds));
    }
    measureWindows(w, options.benchSeconds);
    w.close();
    return 0;
}

}  // namespace qv::app
