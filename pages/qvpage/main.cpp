// qvpage: one tuning page from the command line (see pages/pagerunner.h and
// the README). Headless unless --show asks for the window.
#include <QApplication>
#include <QTextStream>

#include "pages/pagerunner.h"

int main(int argc, char** argv) {
    bool show = false;
    for (int i = 1; i < argc; ++i) show = show || QByteArray(argv[i]) == "--show";
    if (!show && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    namespace runner = qv::pages::runner;
    QString error;
    const auto options = runner::parseArgs(app.arguments().mid(1), error);
    if (!options) {
        err << "qvpage: " << error << '\n' << runner::kUsage;
        return 2;
    }
    return runner::run(*options, out, err);
}
