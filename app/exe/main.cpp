// qvisptool: the ISP tuning tool.
#include <QApplication>
#include <cstdio>

#include "app/bench.h"
#include "app/cfgcommands.h"
#include "app/mainform.h"
#include "app/options.h"
#include "app/startup.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("QVRAVOruz"));
    QApplication::setApplicationName(QStringLiteral("AP"));
    QApplication::setApplicationDisplayName(QStringLiteral("QV ISP Tool"));
    QApplication::setApplicationVersion(QStringLiteral(QV_VERSION_STRING));

    qv::app::AppOptions options;
    QString error;
    if (!qv::app::ParseAppOptions(QApplication::arguments(), options, &error)) {
        std::fprintf(stderr, "qvisptool: %s\n", qPrintable(error));
        return 2;
    }
    if (options.bench) return qv::app::RunBench(options);

    // The long-lived windows: the main window first; it creates the
    // connection dialog and the progress window it owns.
    qv::app::TFormMain formMain(options);
    auto windows = qv::app::CreateLongLivedWindows(formMain);
    qv::app::InstallCfgCommands(formMain);
    // Closing the main window ends the tool, whatever else is open.
    QObject::connect(&formMain, &qv::app::TFormMain::closed, &app, &QApplication::quit, Qt::QueuedConnection);
    formMain.showMaximized();
    const int rc = app.exec();
    // The devices forget their tuning windows before those go.
    for (int kind = 0; kind < 2; ++kind) formMain.deviceOfKind(kind)->setTuningHost(nullptr);
    return rc;
}
