#pragma once
// A device of either chip connected to an in-process simulated camera on an
// ephemeral loopback port, with the prompter scripted and the device's own
// messages routed to it, and a temporary directory for configuration files.
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gui/prompter.h"
#include "link/codes.h"
#include "link/deviceqv5310.h"
#include "link/deviceqv5320.h"
#include "link/socketinf.h"
#include "pages/tests/qtapp.h"
#include "sim/server.h"

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace qv::pages::test {

inline sim::Options simOptions(std::uint32_t chip) {
    sim::Options o;
    o.chip = chip;
    return o;
}

struct Write {
    std::uint32_t code;
    std::int32_t value;
    bool operator==(const Write&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Write& w) {
    return os << std::hex << "{0x" << w.code << ", " << std::dec << w.value << "}";
}

class SimRig {
public:
    explicit SimRig(std::uint32_t chip = 0x5330) : server(simOptions(chip)), guard(&prompts) {
        app();
        SetNotifier([this](const std::string& text, const std::string& caption) {
            prompts.message(QString::fromStdString(text), QString::fromStdString(caption), gui::Icon::Error);
        });
        started = server.start(0);
        if (started) session.connect("127.0.0.1", server.port());
        if (chip == 0x5320)
            dev = std::make_unique<TMyIspDevQV5320>();
        else
            dev = std::make_unique<TMyIspDevQV5310>();
        dev->attach(session);
        server.clearRequests();
    }
    ~SimRig() {
        session.disconnect();
        server.stop();
        SetNotifier({});
    }

    bool ready() const { return started && session.connected; }

    // The 4-byte writes the camera received, in order.
    std::vector<Write> writes() const {
        std::vector<Write> out;
        for (const auto& r : server.requests()) {
            if (r.direction != 1 || r.payload.size() != 4) continue;
            std::int32_t v = std::int32_t(r.payload[0] | (r.payload[1] << 8) | (r.payload[2] << 16) |
                                          (std::uint32_t(r.payload[3]) << 24));
            out.push_back({r.code, v});
        }
        return out;
    }
    std::vector<std::uint32_t> codes() const {
        std::vector<std::uint32_t> out;
        for (const auto& r : server.requests()) out.push_back(r.code);
        return out;
    }

    // Pins what the camera answers to a 32-bit read of `code`.
    void pin(std::uint32_t code, std::int32_t v) {
        server.setValue(code, {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)});
    }

    // Writes a file into the temporary directory and returns its path.
    QString file(const QString& name, const QByteArray& text) const {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text);
        return path;
    }
    static QByteArray read(const QString& path) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    sim::Server server;
    LinkSession session;
    std::unique_ptr<TMyInputDev> dev;
    gui::ScriptedPrompter prompts;
    gui::PrompterGuard guard;
    QTemporaryDir dir;
    bool started = false;
};

// The camera's record as short lines: "reg 0x8=0x...", "reg? 0x8",
// "regs 0x4d0=0x... 0x4d4=0x..." for a register list, "<code>=<value>" for
// a 32-bit write, "<code>?" for a read, "<code>:<hex>" for a block.
inline QStringList trace(const SimRig& rig, const ChipCodes& c) {
    auto word = [](const std::vector<std::uint8_t>& p, std::size_t at) {
        return std::uint32_t(p[at] | (p[at + 1] << 8) | (p[at + 2] << 16) | (std::uint32_t(p[at + 3]) << 24));
    };
    auto hex = [](std::uint32_t v) { return QString::number(v, 16); };
    QStringList out;
    for (const auto& r : rig.server.requests()) {
        const QString code = hex(r.code);
        if (r.code == c.writeReg) {
            out << QString("reg 0x%1=0x%2").arg(hex(word(r.payload, 0)), hex(word(r.payload, 4)));
        } else if (r.code == c.readReg) {
            out << QString("reg? 0x%1").arg(hex(word(r.payload, 0)));
        } else if (r.code == c.writeRegList) {
            QStringList pairs;
            for (std::uint32_t i = 0; i < word(r.payload, 0); ++i)
                pairs << QString("0x%1=0x%2").arg(hex(word(r.payload, 8 + 8 * i)), hex(word(r.payload, 12 + 8 * i)));
            out << "regs " + pairs.join(' ');
        } else if (r.direction == 2) {
            out << code + "?";
        } else if (r.payload.size() == 4) {
            out << code + "=" + QString::number(std::int32_t(word(r.payload, 0)));
        } else {
            out << code + ":" + QByteArray(reinterpret_cast<const char*>(r.payload.data()), r.payload.size()).toHex();
        }
    }
    return out;
}

}  // namespace qv::pages::test
