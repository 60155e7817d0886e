// qvisptool: the ISP tuning tool.
#include <QApplication>
#include <cstdio>

#include "app/bench.h"
#include "app/cfgcommands.h"
#include "app/mainform.h"
#include "app/options.h"
#include "app/startup.h"

namespace {

void setNames() {
    QCoreApplication::setOrganizationName(QStringLiteral("QVRAVOruz"));
    QCoreApplication::setApplicationName(QStringLiteral("AP"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QV_VERSION_STRING));
}

bool parse(qv::app::AppOptions& options) {
    QString error;
    if (qv::app::ParseAppOptions(QCoreApplication::arguments(), options, &error)) return true;
    std::fprintf(stderr, "qvisptool: %s\n", qPrintable(error));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    qv::app::AppOptions options;
    if (qv::app::AsksForHelpOrVersion(argc, argv)) {
        // Printed and done: no display is needed, so no GUI is started.
        QCoreApplication core(argc, argv);
        setNames();
        return parse(options) ? 0 : 2;  // help and version exit inside
    }
    QApplication app(argc, argv);
    setNames();
    // No application display name: the platform would append it to every
    // window's caption, and each caption is the window's own.
    if (!parse(options)) return 2;
    if (options.bench) return qv::app::RunBench(options);
    if (options.soakMinutes > 0) return qv::app::RunSoak(options);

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
