#pragma once
// Command-line options of qvisptool. Host and port override the stored
// camera address for this run; the tool directory holds the working files
// (auto.cfg, default.tmp, current.tmp); the settings file replaces the
// user's own settings store (the demo and the tests use a throw-away one).
#include <QString>
#include <QStringList>

namespace qv::app {

struct AppOptions {
    QString host;          // empty: from the settings
    int port = -1;         // < 0: from the settings
    QString toolDir;       // empty: QV_TOOL_DIR, else the executable's directory
    QString settingsPath;  // empty: the user's settings (QVRAVOruz / AP)
    // --serial-port PATH (repeatable): the setting SerialPorts, the device
    // paths that follow the machine's serial ports (a pseudo-terminal can
    // stand in for the light box).
    QStringList serialPorts;
    // --bench: measure the live picture against an in-process simulator and exit.
    bool bench = false;
    int benchSeconds = 10;
    int benchWidth = 1920, benchHeight = 1080;
    // --soak: stream with the tuning window open for this many minutes and exit.
    int soakMinutes = 0;
};

// True when the arguments ask for the help text or the version (-h, --help,
// --help-all, -v, --version), which print and exit without any window.
bool AsksForHelpOrVersion(int argc, char** argv);
// Parses the arguments (argv[0] included). On a bad option returns false and sets error.
bool ParseAppOptions(const QStringList& args, AppOptions& out, QString* error);
// The working directory for auto.cfg and friends, absolute, with no trailing slash.
QString ResolveToolDir(const AppOptions& o);

}  // namespace qv::app
