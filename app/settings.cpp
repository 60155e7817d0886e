/*
 * Maps ToolSettings and the per-kind last folders to QSettings keys. Reading falls back to the
 * defaults of a default-constructed ToolSettings, and each write is synced at once.
 */
#include "app/settings.h"

#include <QSettings>

#include "link/streamaddress.h"

namespace qv::app {

namespace {
// An invalid variant means the key is absent; a present value is converted as it is, with no
// fallback.
QString readString(QSettings& s, const char* name, const QString& def) {
    const QVariant v = s.value(QLatin1String(name));
    return v.isValid() ? v.toString() : def;
}
int readInt(QSettings& s, const char* name, int def) {
    const QVariant v = s.value(QLatin1String(name));
    if (!v.isValid()) return def;
    // A stored value that does not convert, such as "abc" under PortNo, also gives the default.
    bool ok = false;
    const int i = v.toInt(&ok);
    return ok ? i : def;
}
}  // namespace

ToolSettings ReadToolSettings(QSettings& s) {
    // d only supplies the defaults; v is filled key by key.
    ToolSettings d;
    ToolSettings v;
    v.configFile = readString(s, "ConfigFile", d.configFile);
    v.sourceType = readInt(s, "SourceType", d.sourceType);
    // E.g. a stored SourceType of 2 or -1 reads as 0.
    if (v.sourceType < 0 || v.sourceType > 1) v.sourceType = 0;
    v.deviceIP = readString(s, "DeviceIP", d.deviceIP);
    v.portNo = readInt(s, "PortNo", d.portNo);
    v.stream = readString(s, "Stream", d.stream);
    v.connectMode = readInt(s, "ConnectMode", d.connectMode);
    v.serialPorts = readString(s, "SerialPorts", d.serialPorts);
    return v;
}

namespace {
const char* folderValue(FolderKind kind) {
    switch (kind) {
        case FolderKind::Cfg: return "FolderCfg";
        case FolderKind::Picture: return "FolderPicture";
        case FolderKind::SaveImage: return "FolderSaveImage";
        case FolderKind::Raw: return "FolderRaw";
    }
    // Reached only for a value outside the four enumerators.
    return "Folder";
}
}  // namespace

QString ReadLastFolder(QSettings& s, FolderKind kind) { return readString(s, folderValue(kind), QString()); }

void WriteLastFolder(QSettings& s, FolderKind kind, const QString& folder) {
    s.setValue(QLatin1String(folderValue(kind)), folder);
    // sync writes the value to permanent storage at once.
    s.sync();
}

void WriteToolSettings(QSettings& s, const ToolSettings& v) {
    s.setValue(QStringLiteral("ConfigFile"), v.configFile);
    s.setValue(QStringLiteral("SourceType"), v.sourceType);
    s.setValue(QStringLiteral("DeviceIP"), v.deviceIP);
    s.setValue(QStringLiteral("PortNo"), v.portNo);
    // The stream's password stays in memory for the session; the settings
    // file keeps the address and the user name only.
    s.setValue(QStringLiteral("Stream"),
               QString::fromStdString(StreamAddressWithoutPassword(v.stream.toStdString())));
    s.setValue(QStringLiteral("ConnectMode"), v.connectMode);
    s.setValue(QStringLiteral("SerialPorts"), v.serialPorts);
    s.sync();
}

}  // namespace qv::app
