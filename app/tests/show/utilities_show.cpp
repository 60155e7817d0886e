// Not a test: opens the main window on an in-process simulator, draws a ROI
// over the colour chart and opens every measurement window, then saves a
// picture of each window (and of the whole screen) into the folder given as
// the first argument. For looking at the windows as a user sees them.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QCheckBox>
#include <QPushButton>
#include <QSlider>
#include <QScreen>
#include <QTemporaryDir>
#include <cstdio>

#include "app/mainform.h"
#include "app/picturearea.h"
#include "app/serveripdialog.h"
#include "app/utilitywindows.h"
#include "app/tests/apptest.h"
#include "tools/imgcal_avginfoform.h"
#include "tools/imgcal_histogramform.h"
#include "tools/imgcal_levelmeterform.h"
#include "tools/imgcal_vectorscopeform.h"

int main(int argc, char** argv) {
    // Its own application, on whatever platform is asked for (xcb under Xvfb
    // gives the whole screen too).
    QApplication a(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QTemporaryDir dir;
    qv::gui::ScriptedPrompter prompter;
    qv::gui::PrompterGuard guard(&prompter);
    qv::sim::Options so;
    so.width = 640;
    so.height = 480;
    qv::sim::Server sim(so);
    if (!sim.start(0)) return 1;
    qv::app::AppOptions o;
    o.host = QStringLiteral("127.0.0.1");
    o.port = sim.port();
    o.toolDir = dir.path();
    o.settingsPath = dir.filePath(QStringLiteral("settings.ini"));
    auto w = std::make_unique<qv::app::TFormMain>(o);
    w->serverDialogRunner = qvtest::pressConnect();
    w->resize(1200, 800);
    w->show();
    if (!qvtest::waitFor([&] { return w->toolbarState() == 3 && w->frameCount() >= 3; }, 20000)) return 2;
    // The main window at its smallest, live.
    w->resize(800, 600);
    qvtest::pump(1500);
    w->grab().save(out + QStringLiteral("/main_800x600.png"));
    w->resize(1200, 800);
    qvtest::pump(500);
    qvtest::drag(w->ImgDisplay, 120, 100, 520, 380);
    auto* u = w->findChild<qv::app::TUtilityWindows*>();
    auto save = [&](QWidget* win, const QString& name) {
        qvtest::pump(2500);
        win->grab().save(out + QLatin1Char('/') + name + QStringLiteral(".png"));
        if (QScreen* s = QGuiApplication::primaryScreen())
            s->grabWindow(0).save(out + QLatin1Char('/') + name + QStringLiteral("_screen.png"));
    };
    const struct {
        int item;
        const char* name;
    } shots[] = {{0, "levelmeter"}, {4, "histogram"}, {2, "vectorscope"}, {1, "avginfo"},
                 {3, "spatialnoise"}, {5, "vignetting"}, {6, "temporalnoise"}};
    for (const auto& s : shots) {
        w->UtilityClick(s.item);
        QWidget* win = s.item == 0   ? static_cast<QWidget*>(u->levelMeter)
                       : s.item == 4 ? static_cast<QWidget*>(u->histogram)
                       : s.item == 2 ? static_cast<QWidget*>(u->vectorScope)
                                     : static_cast<QWidget*>(u->avgInfo);
        save(win, QLatin1String(s.name));
        if (s.item == 0 || s.item == 4 || s.item == 2) win->close();
    }
    u->vectorScope->show();
    u->vectorScope->TrackBar1->setValue(3);
    u->vectorScope->CheckBox1->click();
    save(u->vectorScope, QStringLiteral("vectorscope_zoom3"));
    std::printf("saved in %s\n", qPrintable(out));
    w->close();
    return 0;
}
