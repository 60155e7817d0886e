// qvpages_show: opens a chip's tuning window without a camera, on a given
// configuration file, for looking at the pages (screenshots, layout work).
//   qvpages_show qv5310|qv5320 [file.cfg] [seconds] [page index]
#include <QApplication>
#include <QTimer>
#include <QTreeWidget>
#include <memory>

#include "pages/propertypageqv5310.h"
#include "pages/propertypageqv5320.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool qv5320 = args.value(1) == QLatin1String("qv5320");
    const QString cfg = args.value(2);
    const int seconds = args.value(3, QStringLiteral("0")).toInt();
    const int pageIndex = args.value(4, QStringLiteral("0")).toInt();
    std::unique_ptr<qv::pages::TuningWindow> w;
    if (qv5320)
        w = std::make_unique<qv::pages::TFormQv5320Control>();
    else
        w = std::make_unique<qv::pages::TFormQv5310Control>();
    w->move(20, 20);
    w->ShowTuningWindow(cfg.toStdString());
    if (auto* item = w->tree()->topLevelItem(pageIndex)) w->tree()->setCurrentItem(item);
    if (seconds > 0) QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    return app.exec();
}
