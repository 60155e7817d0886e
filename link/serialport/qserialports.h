#pragma once
// The numbered serial ports of this machine on Qt SerialPort: port n is the
// n-th of the machine's serial ports as Qt lists them, sorted by name,
// followed by the device paths configured for the tool (the setting
// "SerialPorts"), so that a pseudo-terminal can stand in for a light box.
//
// Opening applies the light box's settings (8N1, no flow control, DTR and
// RTS asserted, XON 0x11 / XOFF 0x13) and keeps the terminal settings the
// port had before; closing puts them back. A pseudo-terminal has no modem
// lines: DTR and RTS are asserted where the port has them.
#include <QString>
#include <QStringList>

#include "link/serial_if.h"

namespace qv::serial {

class QtSerialPortList : public SerialPortList {
public:
    explicit QtSerialPortList(QStringList extraPaths = {}) : extra_(std::move(extraPaths)) {}

    // Device paths in port order (port n is paths()[n - 1]).
    QStringList paths() const;
    // The device path of port n, or empty when there is none.
    QString path(int n) const;

    bool exists(int n) override;
    PortHandle open(int n, int baud) override;

    // The same on a device path (tests, and the list above).
    static bool existsPath(const QString& path);
    static PortHandle openPath(const QString& path, int baud);

private:
    QStringList extra_;
};

// The comma list of the setting "SerialPorts" as paths (blanks trimmed,
// empty items dropped) and back.
QStringList parseSerialPortsSetting(const QString& value);
QString serialPortsSetting(const QStringList& paths);

}  // namespace qv::serial
