#include "app/deviceopen.h"

#include <filesystem>
#include <system_error>

namespace qv::app {

bool CopyFileReplacing(const QString& src, const QString& dst) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path to = fs::path(dst.toStdString());
    const fs::path part = fs::path(dst.toStdString() + ".part");
    fs::copy_file(fs::path(src.toStdString()), part, fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
    fs::rename(part, to, ec);
    if (ec) fs::remove(part, ec);
    return !ec;
}

DeviceOpenResult OpenDevice(const std::array<qv::TMyInputDev*, 2>& devices, qv::LinkSession& link,
                            const QString& cfgPath, const QString& toolDir) {
    DeviceOpenResult r;
    for (int kind = 0; kind < int(devices.size()); ++kind) {
        qv::TMyInputDev* dev = devices[kind];
        dev->attach(link);
        if (!dev->Open(cfgPath.toStdString())) continue;
        r.kind = kind;
        r.device = dev;
        const QString autoCfg = toolDir + QStringLiteral("/auto.cfg");
        if (dev->DownloadCfg(autoCfg.toStdString())) {
            r.downloaded = true;
            r.cfgPath = autoCfg;
            r.workingFilesOk = CopyFileReplacing(autoCfg, toolDir + QStringLiteral("/default.tmp")) &&
                               CopyFileReplacing(autoCfg, toolDir + QStringLiteral("/current.tmp"));
        }
        break;
    }
    return r;
}

}  // namespace qv::app
