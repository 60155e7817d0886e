#pragma once
// Shared pieces of the main-window tests: a QApplication, a temporary tool
// directory and settings file, the scripted prompter and an in-process
// simulator on an ephemeral port.
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <memory>

#include "app/mainform.h"
#include "app/serveripdialog.h"
#include "gui/prompter.h"
#include "sim/server.h"

namespace qvtest {

inline QApplication& app() {
    static int argc = 1;
    static char name[] = "qvapp_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* a = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *a;
}

// Processes events until pred holds or ms pass.
inline bool waitFor(const std::function<bool()>& pred, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

inline void pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

// With QV_APP_SHOTS set to a folder, saves a picture of the widget there (for a look by eye).
inline void shot(QWidget& w, const char* name) {
    const QByteArray dir = qgetenv("QV_APP_SHOTS");
    if (!dir.isEmpty()) w.grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name) + ".png");
}

// Answers the connection dialog by pressing "Connect" (or cancelling).
inline std::function<int(qv::app::TdlgSetServer&)> pressConnect(QString address = QString()) {
    return [address](qv::app::TdlgSetServer& d) {
        if (!address.isNull()) d.edtServerIP->setText(address);
        d.setResult(QDialog::Rejected);
        d.btnOK->click();
        return d.result();
    };
}
inline int cancelDialog(qv::app::TdlgSetServer&) { return QDialog::Rejected; }

struct Env {
    QTemporaryDir dir;
    qv::gui::ScriptedPrompter prompter;
    qv::gui::PrompterGuard guard{&prompter};
    std::unique_ptr<qv::sim::Server> sim;

    Env() { app(); }
    QString toolDir() const { return dir.path(); }
    QString settingsPath() const { return dir.filePath(QStringLiteral("settings.ini")); }
    QString file(const QString& n) const { return dir.filePath(n); }

    bool startSim(std::uint32_t chip = 0x5330, int w = 320, int h = 240) {
        qv::sim::Options o;
        o.chip = chip;
        o.width = w;
        o.height = h;
        sim = std::make_unique<qv::sim::Server>(o);
        return sim->start(0);
    }
    qv::app::AppOptions options(int port = -1) const {
        qv::app::AppOptions o;
        o.host = QStringLiteral("127.0.0.1");
        o.port = port > 0 ? port : (sim ? sim->port() : 1);
        o.toolDir = toolDir();
        o.settingsPath = settingsPath();
        return o;
    }
    std::unique_ptr<qv::app::TFormMain> window(int port = -1) {
        auto w = std::make_unique<qv::app::TFormMain>(options(port));
        w->rawSettleMs = 0;
        return w;
    }
};

}  // namespace qvtest
