#pragma once
// The tool's persistent settings: organisation "QVRAVOruz", application "AP",
// read when the main window is created and written when it closes.
#include <QString>

class QSettings;

namespace qv::app {

// The camera address the tool starts with: the simulator on this machine.
inline constexpr const char* kDefaultDeviceIP = "127.0.0.1";
inline constexpr int kDefaultPort = 8888;

struct ToolSettings {
    QString configFile = QStringLiteral("Unknow");  // ConfigFile  -> currentCfgPath
    int sourceType = 0;                             // SourceType  -> deviceKind (0..1)
    QString deviceIP = QString::fromLatin1(kDefaultDeviceIP);  // DeviceIP -> host
    int portNo = kDefaultPort;                      // PortNo      -> port
    QString stream = QStringLiteral("rtsp://%1/live/ch00_0").arg(QString::fromLatin1(kDefaultDeviceIP));
    int connectMode = 0;                            // ConnectMode -> connectMode
    QString serialPorts;                            // SerialPorts: comma list of extra serial devices
};

// The folder each kind of file dialog used last, kept across runs.
enum class FolderKind { Cfg, Picture, SaveImage, Raw };
QString ReadLastFolder(QSettings& s, FolderKind kind);  // empty when none is kept
void WriteLastFolder(QSettings& s, FolderKind kind, const QString& folder);

// Missing or unreadable values take their defaults; a SourceType outside 0..1 reads as 0.
ToolSettings ReadToolSettings(QSettings& s);
void WriteToolSettings(QSettings& s, const ToolSettings& v);

}  // namespace qv::app
