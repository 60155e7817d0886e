/*
 * Turns the command line into AppOptions and picks the working directory. AsksForHelpOrVersion
 * scans the raw argv by hand, without a parser, up to a "--". ParseAppOptions declares every
 * option on a QCommandLineParser, checks each number it takes and stops at the first bad one,
 * writing the message only when error is non-null. Host, tool directory, settings path and serial
 * ports are always written, empty when absent; port, bench, soak and bench size change out only
 * when given. ResolveToolDir falls back from the option to QV_TOOL_DIR and then to the
 * executable's directory.
 */
#include "app/options.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <string_view>

namespace qv::app {

bool AsksForHelpOrVersion(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        // Everything after "--" is positional, so "-- -h" asks for nothing.
        if (a == "--") break;
        if (a == "-h" || a == "--help" || a == "--help-all" || a == "-v" || a == "--version") return true;
    }
    return false;
}

bool ParseAppOptions(const QStringList& args, AppOptions& out, QString* error) {
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("ISP tuning tool for QV5310/QV5330 and QV5320 cameras"));
    p.addHelpOption();
    p.addVersionOption();
    QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Camera address for this run."), QStringLiteral("address"));
    QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Camera TCP port for this run."), QStringLiteral("port"));
    QCommandLineOption toolDir(QStringLiteral("tool-dir"), QStringLiteral("Directory of the working files (auto.cfg, default.tmp, current.tmp)."), QStringLiteral("dir"));
    QCommandLineOption settings(QStringLiteral("settings"), QStringLiteral("Settings file to use instead of the user's settings."), QStringLiteral("file"));
    QCommandLineOption bench(QStringLiteral("bench"), QStringLiteral("Measure the live picture against an in-process simulator for <seconds> and exit."), QStringLiteral("seconds"));
    QCommandLineOption benchSize(QStringLiteral("bench-size"), QStringLiteral("Frame size of the --bench and --soak simulator (default 1920x1080)."), QStringLiteral("WxH"));
    QCommandLineOption soak(QStringLiteral("soak"), QStringLiteral("Stream from an in-process simulator with the tuning window open, applying pages, for <minutes>, report frames, memory and failures, and exit."), QStringLiteral("minutes"));
    QCommandLineOption serialPort(QStringLiteral("serial-port"),
                                  QStringLiteral("A serial device to offer after the machine's own ports (repeatable); kept in the setting SerialPorts."),
                                  QStringLiteral("path"));
    p.addOptions({host, port, toolDir, settings, bench, benchSize, soak, serialPort});
    // Unlike process, parse does not exit on an unknown option such as --colour: it returns false,
    // and errorText says why.
    if (!p.parse(args)) {
        if (error) *error = p.errorText();
        return false;
    }
    // Both calls print and end the process, so the code below runs only when neither was given.
    if (p.isSet(QStringLiteral("help"))) p.showHelp(0);
    if (p.isSet(QStringLiteral("version"))) p.showVersion();
    // Nothing is taken positionally: "qvisptool foo" fails with "unexpected argument: foo".
    if (!p.positionalArguments().isEmpty()) {
        if (error) *error = QStringLiteral("unexpected argument: %1").arg(p.positionalArguments().first());
        return false;
    }
    out.host = p.value(host);
    if (p.isSet(port)) {
        bool ok = false;
        const int v = p.value(port).toInt(&ok);
        // "80a" fails toInt, and 0 and 65536 are out of range.
        if (!ok || v <= 0 || v > 65535) {
            if (error) *error = QStringLiteral("--port needs a number from 1 to 65535");
            return false;
        }
        out.port = v;
    }
    out.toolDir = p.value(toolDir);
    out.settingsPath = p.value(settings);
    out.serialPorts = p.values(serialPort);
    if (p.isSet(bench)) {
        out.bench = true;
        bool ok = false;
        out.benchSeconds = p.value(bench).toInt(&ok);
        // Both --bench 0 and --bench ten are refused.
        if (!ok || out.benchSeconds <= 0) {
            if (error) *error = QStringLiteral("--bench needs a number of seconds");
            return false;
        }
    }
    if (p.isSet(soak)) {
        bool ok = false;
        out.soakMinutes = p.value(soak).toInt(&ok);
        if (!ok || out.soakMinutes <= 0) {
            if (error) *error = QStringLiteral("--soak needs a number of minutes");
            return false;
        }
    }
    if (p.isSet(benchSize)) {
        // Only a lowercase x splits, so "1920x1080" gives two parts. "1920X1080" or "1920x1080x2"
        // give some other count, which leaves ok1 and ok2 false.
        const QStringList wh = p.value(benchSize).split(QLatin1Char('x'));
        bool ok1 = false, ok2 = false;
        if (wh.size() == 2) {
            out.benchWidth = wh[0].toInt(&ok1);
            out.benchHeight = wh[1].toInt(&ok2);
        }
        // The width must be even and at least 2: "1921x1080" is refused, while "2x1" passes.
        if (!ok1 || !ok2 || out.benchWidth < 2 || out.benchHeight < 1 || (out.benchWidth & 1)) {
            if (error) *error = QStringLiteral("--bench-size needs an even width and a height, e.g. 1920x1080");
            return false;
        }
    }
    return true;
}

QString ResolveToolDir(const AppOptions& o) {
    QString dir = o.toolDir;
    if (dir.isEmpty()) dir = qEnvironmentVariable("QV_TOOL_DIR");
    if (dir.isEmpty()) dir = QCoreApplication::applicationDirPath();
    // A relative directory is taken from the current directory, and cleanPath drops ".." and any
    // trailing slash: "data/../tools/" run in /work gives /work/tools.
    return QDir::cleanPath(QDir(dir).absolutePath());
}

}  // namespace qv::app
