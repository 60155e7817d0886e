/*
 * Runs the tool end to end against an in-process camera simulator and prints speed or stability
 * figures. LiveRig owns the simulator, a scripted prompter, the main window and, for soak runs,
 * the tuning windows; its start() connects through a server dialog that answers itself and waits
 * for a live picture. RunBench steps through every zoom and samples the main window's frame rate
 * and its draw and paint costs with measure(), then opens the measurement windows and prints their
 * cost per refresh. RunSoak keeps the tuning window open and applies one page every 3 s, printing
 * frames, resident memory, failed simulator requests and prompter messages each minute; it exits 1
 * on a stopped picture, any failed request or any message.
 */
#include "app/bench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/mainform.h"
#include "app/cfgcommands.h"
#include "app/serveripdialog.h"
#include "app/startup.h"
#include "app/utilitywindows.h"
#include "gui/prompter.h"
#include "pages/propertypagebase.h"
#include "pages/tuningwindow.h"
#include "sim/server.h"
#include "tools/imgcal_avginfoform.h"
#include "tools/imgcal_histogramform.h"
#include "tools/imgcal_levelmeterform.h"
#include "tools/imgcal_vectorscopeform.h"

namespace qv::app {

namespace {

// Figures for one measuring span: frames per second, mean draw and paint milliseconds, paints per
// frame, and the fraction of wall time the main thread spent drawing and painting.
struct Phase {
    double fps = 0, drawMs = 0, paintMs = 0, paintsPerFrame = 0, mainShare = 0;
};

// Pumps events for 500 ms so the picture settles, then takes a frame-count baseline and pumps for
// `seconds` more; averages whose divisor is zero stay 0. Example: 300 frames in 10.0 s give 30
// fps, and drawNs 1.5e9 plus paintNs 0.5e9 over those 10 s give mainShare 0.2, printed as 20.0 %.
Phase measure(TFormMain& w, int seconds) {
    // Settle, then count.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The costs are cleared only after settling, so the paints of the settle phase are left out of
    // the averages.
    w.cost = {};
    const auto c0 = w.frameCount();
    t.restart();
    while (t.elapsed() < seconds * 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The elapsed time is measured rather than taken as `seconds`, because the last processEvents
    // call can run past the limit.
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

// One fixed-width row per Phase; mainShare is a fraction and is printed as a percentage.
void print(const char* label, const Phase& p) {
    std::printf("%-10s %7.1f fps   row copy + refresh %6.2f ms/frame   paint %6.2f ms (%.2f per frame)   "
                "main thread busy %4.1f %%\n",
                label, p.fps, p.drawMs, p.paintMs, p.paintsPerFrame, p.mainShare * 100.0);
}

// The machine is shared: the figures mean little without its load beside them.
std::string loadAverage() {
    // The first three fields of /proc/loadavg are the 1, 5 and 15 minute averages; if the file
    // cannot be read, `one` stays empty and "unknown" is returned.
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one.empty() ? std::string("unknown") : one + " " + five + " " + fifteen;
}

// Mean milliseconds per event, or 0 when there were none; for example 45e6 ns over 3 refreshes
// gives 15.00 ms.
double perMs(qint64 ns, qint64 count) { return count ? double(ns) / 1e6 / double(count) : 0.0; }

// Main-thread time per refresh (taking the ROI and showing the figures),
// the worker's compute per refresh, and the paints.
void print(const char* label, const tools::TMeasureWindow& m) {
    // The refresh, processor and worker times are averaged over refreshes, and the paint time over
    // paints.
    const auto& c = m.cost;
    std::printf("  %-15s main thread %6.2f ms per refresh (processor %5.2f ms; %lld refreshes, %lld ticks skipped)   "
                "worker %6.2f ms   paint %6.2f ms (%lld paints)\n",
                label, perMs(c.refreshNs, c.refreshes), perMs(c.refreshCpuNs, c.refreshes), c.refreshes, c.skipped,
                perMs(c.computeNs, c.refreshes), perMs(c.paintNs, c.paints), c.paints);
}

// All four measurement windows open on a full-frame ROI while the stream runs.
void measureWindows(TFormMain& w, int seconds) {
    // The zoom is reset and the ROI set to the whole frame before the windows open, so each window
    // measures the full picture.
    w.BtnZoomResetClick();
    w.roiRect = TRect{0, 0, w.frameWidth, w.frameHeight};
    auto* utilities = w.findChild<TUtilityWindows*>();
    // The Utilities items are opened by number; the windows array below lists the same four
    // windows in the order of the names printed after the run.
    for (int item : {0, 2, 4, 3}) utilities->open(item);  // level meter, vector scope, histogram, spatial noise
    tools::TMeasureWindow* windows[] = {utilities->levelMeter, utilities->vectorScope, utilities->histogram,
                                        utilities->avgInfo};
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The window costs are cleared after the windows' first refreshes have settled, so opening
    // them does not count.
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
    // Each remaining mode reopens the average-information window under another item. Waiting
    // before clearing its cost keeps the refresh caused by the mode switch out of the figures, and
    // waiting around each direct TimerRefreshTimer call keeps the five timed refreshes from
    // overlapping.
    for (int mode = 0; mode < 4; ++mode) {
        utilities->open(items[mode]);
        utilities->avgInfo->waitForRefresh();
        utilities->avgInfo->cost = {};
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            utilities->avgInfo->waitForRefresh();
            utilities->avgInfo->TimerRefreshTimer();
            utilities->avgInfo->waitForRefresh();
        }
        print(modes[mode], *utilities->avgInfo);
    }
}

// The tool live on an in-process simulator: the window connected and previewing.
struct LiveRig {
    QTemporaryDir dir;
    qv::sim::Options so;
    std::unique_ptr<qv::sim::Server> sim;
    gui::ScriptedPrompter prompter;
    // Members are destroyed in reverse order: windows goes first, then the main window, and only
    // then the prompter guard, the prompter and the simulator.
    gui::PrompterGuard guard{&prompter};
    std::unique_ptr<TFormMain> w;

    // Only builds the simulator at the bench frame size; nothing runs until start().
    explicit LiveRig(const AppOptions& options) {
        so.width = options.benchWidth;
        so.height = options.benchHeight;
        sim = std::make_unique<qv::sim::Server>(so);
    }
    // With tuning, the tuning windows and the configuration commands too.
    bool start(const AppOptions& options, bool tuning, const char* program) {
        if (!sim->start(0)) {
            std::fprintf(stderr, "%s: the simulator did not start: %s\n", program, sim->error().c_str());
            return false;
        }
        // The copied options point at the loopback address, the simulator's port and the temporary
        // directory, so the settings file is written there.
        AppOptions o = options;
        o.host = QStringLiteral("127.0.0.1");
        o.port = sim->port();
        o.toolDir = dir.path();
        o.settingsPath = dir.filePath(QStringLiteral("settings.ini"));
        w = std::make_unique<TFormMain>(o);
        if (tuning) {
            windows = CreateLongLivedWindows(*w);
            InstallCfgCommands(*w);
        }
        // The server dialog is answered by clicking OK, so connecting needs no user.
        w->serverDialogRunner = [](TdlgSetServer& d) {
            d.btnOK->click();
            return d.result();
        };
        w->resize(1600, 1000);
        w->show();
        QElapsedTimer t;
        t.start();
        // Waits up to 20 s for toolbar state 3 with at least one frame; afterwards only the state
        // is checked.
        while (!(w->toolbarState() == 3 && w->frameCount() > 0) && t.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (w->toolbarState() != 3) {
            // The prompter's last text is printed alongside the failure.
            std::fprintf(stderr, "%s: no live picture (%s)\n", program, qPrintable(prompter.lastText()));
            return false;
        }
        return true;
    }
    // Before the window closes, the tuning host of both device kinds is cleared.
    ~LiveRig() {
        if (w) {
            for (int kind = 0; kind < 2; ++kind) w->deviceOfKind(kind)->setTuningHost(nullptr);
            w->close();
        }
    }
    std::unique_ptr<LongLivedWindows> windows;
};

}  // namespace

// Returns 1 when the rig reaches no live picture. The load average is printed at the start and at
// the end.
int RunBench(const AppOptions& options) {
    LiveRig rig(options);
    if (!rig.start(options, false, "bench")) return 1;
    TFormMain& w = *rig.w;
    const qv::sim::Options& so = rig.so;
    std::printf("qvisptool bench: %dx%d frames from the in-process simulator, %d s per zoom, platform %s, %d cores, "
                "load average %s\n",
                so.width, so.height, options.benchSeconds, qPrintable(QGuiApplication::platformName()),
                QThread::idealThreadCount(), loadAverage().c_str());
    // Every zoom step, from the smallest to the largest.
    w.BtnZoomResetClick();
    while (w.zoomIndex > 0) w.BtnZoomOutClick();
    // From the reset zoom the loop first zooms out to index 0, then zooms in one step per pass, so
    // the kZoomCount passes cover zoomTable from index 0 upward.
    for (int i = 0; i < kZoomCount; ++i) {
        if (i > 0) w.BtnZoomInClick();
        const std::string label = QString::asprintf("zoom %.2f", double(zoomTable[w.zoomIndex])).toStdString();
        print(label.c_str(), measure(w, options.benchSeconds));
    }
    measureWindows(w, options.benchSeconds);
    std::printf("load average %s\n", loadAverage().c_str());
    return 0;
}

namespace {

// Parses the number after the six characters of "VmRSS:" in /proc/self/status, in kB; returns -1
// when no line has that prefix.
long residentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// The first visible top-level TuningWindow, or null when none is shown.
pages::TuningWindow* shownTuningWindow() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<pages::TuningWindow*>(top); t && t->isVisible()) return t;
    return nullptr;
}

// Requests the camera failed since the last call (the record is emptied).
std::size_t failedRequests(qv::sim::Server& sim) {
    // The record is copied and then cleared, so each request is counted in only one call; any
    // nonzero status counts as failed.
    const auto record = sim.requests();
    sim.clearRequests();
    return std::size_t(std::count_if(record.begin(), record.end(), [](const auto& r) { return r.status != 0; }));
}

constexpr int kSoakApplyMs = 3000;

}  // namespace

int RunSoak(const AppOptions& options) {
    LiveRig rig(options);
    if (!rig.start(options, true, "soak")) return 1;
    TFormMain& w = *rig.w;
    w.BtnControl->click();
    pages::TuningWindow* tuning = shownTuningWindow();
    if (!tuning || tuning->pageCount() == 0) {
        std::fprintf(stderr, "soak: the tuning window did not open (%s)\n", qPrintable(rig.prompter.lastText()));
        return 1;
    }
    std::printf("qvisptool soak: %dx%d frames from the in-process simulator for %d min, tuning window open with "
                "%d pages, one page applied every %d s\n",
                rig.so.width, rig.so.height, options.soakMinutes, tuning->pageCount(), kSoakApplyMs / 1000);
    std::printf("minute   frames   resident MiB   pages applied   failed requests   messages\n");
    std::fflush(stdout);
    // The first call throws away the failures left over from connecting and opening the window.
    failedRequests(*rig.sim);
    const long startKiB = residentKiB();
    std::size_t failed = 0, applied = 0;
    int slot = 0;
    QElapsedTimer total, sinceApply;
    total.start();
    sinceApply.start();
    const auto messagesBefore = rig.prompter.messages.size();
    // Each pass pumps events until the total time reaches minute × 60 s; both loops stop early
    // when the picture leaves state 3.
    for (int minute = 1; minute <= options.soakMinutes && w.toolbarState() == 3; ++minute) {
        while (total.elapsed() < qint64(minute) * 60000 && w.toolbarState() == 3) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // Applies at most one page every kSoakApplyMs; slot cycles through the pages, for
            // example 0, 1, 2, 3, 4, 0 for five pages.
            if (sinceApply.elapsed() < kSoakApplyMs) continue;
            sinceApply.restart();
            // The page's tree item is selected before ApplyAll, the same order a user would
            // follow.
            tuning->tree()->setCurrentItem(tuning->tree()->topLevelItem(slot));
            if (pages::TMyIspPropertyPage* page = tuning->page(slot)) page->ApplyAll();
            ++applied;
            slot = (slot + 1) % tuning->pageCount();
            // Failures are gathered after each apply and add up over the whole run.
            failed += failedRequests(*rig.sim);
        }
        std::printf("%6d %8lld %14.1f %15zu %17zu %10zu\n", minute, (long long)w.frameCount(),
                    double(residentKiB()) / 1024.0, applied, failed, rig.prompter.messages.size() - messagesBefore);
        std::fflush(stdout);
    }
    const bool live = w.toolbarState() == 3;
    const std::size_t messages = rig.prompter.messages.size() - messagesBefore;
    std::printf("resident memory %.1f MiB at start, %.1f MiB at the end; %s\n", double(startKiB) / 1024.0,
                double(residentKiB()) / 1024.0, live ? "the picture stayed live" : "THE PICTURE STOPPED");
    if (messages) std::printf("last message: %s\n", qPrintable(rig.prompter.lastText()));
    return live && failed == 0 && messages == 0 ? 0 : 1;
}

}  // namespace qv::app
