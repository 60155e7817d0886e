/*
 * Maps the light box's numbered ports onto Qt SerialPort. Port n is entry n-1 of a list built from
 * the machine's ports, sorted by name, followed by the configured extra paths. Opening creates a
 * QtPort that first reads the device's terminal settings on a descriptor of its own. It then opens
 * the QSerialPort, applies 8N1 with no flow control, asserts DTR and RTS, and sets the start/stop
 * characters; its destructor writes the saved settings back before closing. Each read and write
 * runs against a single deadline made from the caller's time-out, so the total wait stays bounded
 * however many partial transfers occur.
 */
#include "link/serialport/qserialports.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <algorithm>
#include <optional>

namespace qv::serial {

namespace {

// Written into the VSTART/VSTOP slots after the open; flow control itself stays as setFlowControl
// left it.
constexpr char kXon = 0x11, kXoff = 0x13;

// The terminal settings of a device before anyone changed them: read on a
// descriptor of our own, so that the port object's own open (which changes
// them at once) does not hide them.
std::optional<termios> settingsOf(const QString& path) {
    // O_NONBLOCK keeps the open from waiting on modem lines, and O_NOCTTY keeps the device from
    // becoming the controlling terminal.
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    termios t{};
    const bool ok = ::tcgetattr(fd, &t) == 0;
    ::close(fd);
    // A device that cannot be opened or read gives nullopt; the port is then closed later without
    // restoring anything.
    return ok ? std::optional(t) : std::nullopt;
}

class QtPort : public SerialPort {
public:
    QtPort(const QString& path, std::optional<termios> previous) : previous_(previous) { port_.setPortName(path); }
    ~QtPort() override {
        if (!port_.isOpen()) return;
        // The native handle is only valid while the port is open, so the settings go back before
        // close().
        if (previous_) ::tcsetattr(int(port_.handle()), TCSANOW, &*previous_);
        port_.close();
    }

    bool open(int baud) {
        // When open() returns false, openPath drops the object. If the port did open but a setting
        // failed, this destructor still sees it open and restores the saved settings.
        if (!port_.open(QIODevice::ReadWrite)) return false;
        // Whatever an earlier session left unread is not an answer to us.
        port_.clear(QSerialPort::Input);
        const bool ok = port_.setBaudRate(baud) && port_.setDataBits(QSerialPort::Data8) &&
                        port_.setParity(QSerialPort::NoParity) && port_.setStopBits(QSerialPort::OneStop) &&
                        port_.setFlowControl(QSerialPort::NoFlowControl);
        if (!ok) return false;
        // Ports without modem lines (a pseudo-terminal) refuse these; the
        // link works without them.
        port_.setDataTerminalReady(true);
        port_.setRequestToSend(true);
        // The start/stop characters are set on the native descriptor. A failed tcgetattr leaves
        // them unchanged, and open still succeeds.
        termios t{};
        if (::tcgetattr(int(port_.handle()), &t) == 0) {
            t.c_cc[VSTART] = kXon;
            t.c_cc[VSTOP] = kXoff;
            ::tcsetattr(int(port_.handle()), TCSANOW, &t);
        }
        return true;
    }

    int write(const std::uint8_t* bytes, int count, int timeoutMs) override {
        // Qt only queues the bytes here; the loop below waits for them to leave the buffer.
        const qint64 queued = port_.write(reinterpret_cast<const char*>(bytes), count);
        if (queued <= 0) return 0;
        QDeadlineTimer deadline(timeoutMs);
        while (port_.bytesToWrite() > 0 && port_.waitForBytesWritten(int(std::max<qint64>(0, deadline.remainingTime())))) {
        }
        // Reports what actually left, for example 8 queued with 3 still pending at the deadline
        // gives 5.
        return int(queued - port_.bytesToWrite());
    }

    int read(std::uint8_t* buffer, int count, int timeoutMs) override {
        QDeadlineTimer deadline(timeoutMs);
        int got = 0;
        while (got < count) {
            // Bytes already buffered are taken without waiting. The loop ends when the shared
            // deadline passes with nothing new, so asking for 8 when only 6 arrive returns 6.
            if (port_.bytesAvailable() == 0 &&
                !port_.waitForReadyRead(int(std::max<qint64>(0, deadline.remainingTime()))))
                break;
            const qint64 n = port_.read(reinterpret_cast<char*>(buffer) + got, count - got);
            if (n < 0) break;
            got += int(n);
        }
        return got;
    }

private:
    QSerialPort port_;
    std::optional<termios> previous_;
};

}  // namespace

QStringList QtSerialPortList::paths() const {
    QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    std::sort(ports.begin(), ports.end(),
              [](const QSerialPortInfo& a, const QSerialPortInfo& b) { return a.portName() < b.portName(); });
    QStringList out;
    for (const QSerialPortInfo& p : ports) out << p.systemLocation();
    return out + extra_;
}

QString QtSerialPortList::path(int n) const {
    const QStringList all = paths();
    // paths() enumerates again on every call. With 3 machine ports and 1 extra path, port 4 is the
    // extra path and port 5 gives an empty string.
    return n >= 1 && n <= all.size() ? all[n - 1] : QString();
}

bool QtSerialPortList::exists(int n) {
    const QString p = path(n);
    return !p.isEmpty() && existsPath(p);
}

PortHandle QtSerialPortList::open(int n, int baud) {
    const QString p = path(n);
    return p.isEmpty() ? nullptr : openPath(p, baud);
}

bool QtSerialPortList::existsPath(const QString& path) {
    QSerialPort port(path);
    // Only a trial open in read-write mode with Qt's defaults; no baud rate is applied before it
    // closes.
    if (!port.open(QIODevice::ReadWrite)) return false;
    port.close();
    return true;
}

PortHandle QtSerialPortList::openPath(const QString& path, int baud) {
    auto port = std::make_unique<QtPort>(path, settingsOf(path));
    if (!port->open(baud)) return nullptr;
    return port;
}

QStringList parseSerialPortsSetting(const QString& value) {
    QStringList out;
    for (const QString& item : value.split(QLatin1Char(',')))
        if (!item.trimmed().isEmpty()) out << item.trimmed();
    return out;
}

QString serialPortsSetting(const QStringList& paths) { return paths.join(QLatin1Char(',')); }

}  // namespace qv::serial
