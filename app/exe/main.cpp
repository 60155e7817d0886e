// qvisptool: the ISP tuning tool.
#include <QApplication>
#include <cstdio>

#include "app/bench.h"
#include "app/mainform.h"
#include "app/options.h"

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
    formMain.showMaximized();
    return app.exec();
}
