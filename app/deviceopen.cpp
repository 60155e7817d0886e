/*
 * Tries the device kinds in array order on one link and keeps the first whose Open accepts the
 * configuration. When that device downloads auto.cfg, the file is copied to both working files.
 */
#include "app/deviceopen.h"

#include "cfg/fileio.h"

namespace qv::app {

bool CopyFileReplacing(const QString& src, const QString& dst) {
    return cfg::CopyFileAtomic(src.toStdString(), dst.toStdString());
}

DeviceOpenResult OpenDevice(const std::array<qv::TMyInputDev*, 2>& devices, qv::LinkSession& link,
                            const QString& cfgPath, const QString& toolDir) {
    DeviceOpenResult r;
    for (int kind = 0; kind < int(devices.size()); ++kind) {
        qv::TMyInputDev* dev = devices[kind];
        dev->attach(link);
        // A kind that refuses is skipped, so kind stays -1 if both refuse.
        if (!dev->Open(cfgPath.toStdString())) continue;
        r.kind = kind;
        r.device = dev;
        const QString autoCfg = toolDir + QStringLiteral("/auto.cfg");
        if (dev->DownloadCfg(autoCfg.toStdString())) {
            r.downloaded = true;
            r.cfgPath = autoCfg;
            // The && stops after a failed default.tmp copy, so current.tmp is then not attempted.
            r.workingFilesOk = CopyFileReplacing(autoCfg, toolDir + QStringLiteral("/default.tmp")) &&
                               CopyFileReplacing(autoCfg, toolDir + QStringLiteral("/current.tmp"));
        }
        break;
    }
    return r;
}

}  // namespace qv::app
