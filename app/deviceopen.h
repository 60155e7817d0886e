#pragma once
// The connect flow's device step: with both connections up, try the device
// kinds in order until one accepts the camera's chip id; that device
// downloads the camera's configuration into auto.cfg, and auto.cfg is copied
// to default.tmp and current.tmp (the two sides of the Config Switch).
#include <QString>
#include <array>

#include "link/deviceinf.h"

namespace qv::app {

struct DeviceOpenResult {
    int kind = -1;                 // the kind that accepted the chip; -1: none did
    qv::TMyInputDev* device = nullptr;
    bool downloaded = false;       // auto.cfg holds the camera's configuration
    bool workingFilesOk = true;    // default.tmp and current.tmp were written
    QString cfgPath;               // auto.cfg, when downloaded
};

// toolDir holds the working files; cfgPath is the configuration in use, which
// Open checks the chip against.
DeviceOpenResult OpenDevice(const std::array<qv::TMyInputDev*, 2>& devices, qv::LinkSession& link,
                            const QString& cfgPath, const QString& toolDir);

// Replaces dst with a copy of src without ever leaving dst half-written.
bool CopyFileReplacing(const QString& src, const QString& dst);

}  // namespace qv::app
