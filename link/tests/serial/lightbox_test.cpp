// The light box link: its packets byte for byte, what counts as the box's
// answer, the port calls without a handle, the platform port over a
// pseudo-terminal pair (settings applied and put back), and the port search
// finding the simulator's box among ports that are not boxes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <thread>

#include "link/serial_if.h"
#include "link/serialport/qserialports.h"
#include "sim/server.h"

using namespace qv::serial;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Builds one QCoreApplication on the first call and returns it on every later call. Tests that use
// the Qt serial port call this first. argc and argv are static because Qt keeps referring to them
// after construction.
QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "serial_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication a(argc, argv);
    return a;
}

// A pseudo-terminal pair: the slave is the port the tool opens, the master
// plays the device. With `reply` set, a thread answers every chunk it reads
// with it and keeps what it read.
class Pty {
public:
    // If openpty fails, path_ stays empty, and tests check for that through path(). Putting the
    // slave in raw mode lets packet bytes pass unchanged, so received() can compare them byte for
    // byte.
    explicit Pty(Bytes reply = {}) : reply_(std::move(reply)) {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
        termios t{};
        ::tcgetattr(slave_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slave_, TCSANOW, &t);
        path_ = name;
        // The reply thread starts only when there is a reply. Without one, nothing reads the
        // master until received() drains it.
        if (!reply_.empty()) thread_ = std::thread([this] { answer(); });
    }
    // running_ is cleared before the join, and the thread notices within one 20 ms poll. The
    // descriptors are closed only after the join, so answer() never reads a closed master.
    ~Pty() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
        ::close(master_);
        ::close(slave_);
    }
    QString path() const { return QString::fromStdString(path_); }
    int slave() const { return slave_; }
    // What the device received; with a reply thread, once at least `atLeast`
    // bytes came (or after two seconds).
    Bytes received(std::size_t atLeast = 1) {
        // With no reply thread, drain() reads whatever is buffered until 50 ms pass with nothing
        // new. With a reply thread, the loop waits up to 200 × 10 ms = 2 s for atLeast bytes.
        if (reply_.empty()) drain();
        for (int i = 0; i < 200; ++i) {
            {
                std::lock_guard lk(mu_);
                if (got_.size() >= atLeast) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::lock_guard lk(mu_);
        return got_;
    }
    // ASSERT_EQ in a void member fails the current test if the master takes fewer bytes than
    // given.
    void send(const Bytes& b) { ASSERT_EQ(::write(master_, b.data(), b.size()), ssize_t(b.size())); }

private:
    void drain() {
        std::uint8_t c[256];
        for (ssize_t n; (n = readSome(c, sizeof c, 50)) > 0;) got_.insert(got_.end(), c, c + n);
    }
    // Returns 0 on timeout or when no input is ready. Otherwise it returns read()'s own result,
    // which may be negative.
    ssize_t readSome(std::uint8_t* c, std::size_t n, int ms) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0 || !(p.revents & POLLIN)) return 0;
        return ::read(master_, c, n);
    }
    // Sends one reply for each chunk read, not for each packet. Packets that arrive together in
    // one chunk get a single reply.
    void answer() {
        std::uint8_t c[256];
        while (running_) {
            const ssize_t n = readSome(c, sizeof c, 20);
            if (n <= 0) continue;
            {
                // got_ is locked because received() reads it from the test thread while this
                // thread appends.
                std::lock_guard lk(mu_);
                got_.insert(got_.end(), c, c + n);
            }
            ::write(master_, reply_.data(), reply_.size());
        }
    }
    int master_ = -1, slave_ = -1;
    std::string path_;
    Bytes reply_, got_;
    std::mutex mu_;
    std::atomic<bool> running_{true};
    std::thread thread_;
};

// A port that records what it is given and answers from a script.
class ScriptedPort : public SerialPort {
public:
    // written collects everything accepted. answer is copied from its start on every read and is
    // never used up. timeouts records each call's timeout in call order.
    Bytes written, answer;
    // Caps each write to simulate a short write. At 0, every write returns 0.
    int writeLimit = 1 << 20;
    std::vector<int> timeouts;
    int write(const std::uint8_t* b, int n, int timeoutMs) override {
        timeouts.push_back(timeoutMs);
        n = std::min(n, writeLimit);
        written.insert(written.end(), b, b + n);
        return n;
    }
    int read(std::uint8_t* b, int n, int timeoutMs) override {
        timeouts.push_back(timeoutMs);
        const int k = std::min<int>(n, int(answer.size()));
        std::copy(answer.begin(), answer.begin() + k, b);
        return k;
    }
};

// The simulator's status once it shows `needle` (the box works on its own
// thread), or as it is after two seconds.
std::string statusWith(qv::sim::Server& sim, const std::string& needle) {
    std::string status;
    // status starts empty, so there is always at least one 10 ms sleep and one control call before
    // the first check.
    for (int i = 0; i < 200 && status.find(needle) == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        status = sim.control("status");
    }
    return status;
}

}  // namespace

// Each packet starts with 0x5A and ends with 0x03, and its second byte equals the packet's length
// (8, 6, 14). Levels go out as 16-bit little-endian values after a 0x00 byte: 303 = 0x012F becomes
// 2F 01, and 600 = 0x0258 becomes 58 02.
TEST(LightBoxPackets, ByteForByte) {
    EXPECT_EQ(lightBoxInitPacket(true), (Bytes{0x5A, 0x08, 0x01, 0x01, 0x00, 0x00, 0x00, 0x03}));
    EXPECT_EQ(lightBoxInitPacket(false), (Bytes{0x5A, 0x08, 0x01, 0x01, 0x00, 0xFF, 0xFF, 0x03}));
    EXPECT_EQ(lightBoxQueryPacket(), (Bytes{0x5A, 0x06, 0x01, 0x01, 0x01, 0x03}));
    EXPECT_EQ(lightBoxLevelsPacket(10, 10, 10, 10),
              (Bytes{0x5A, 0x0E, 0x01, 0x02, 0x00, 0x0A, 0x00, 0x0A, 0x00, 0x0A, 0x00, 0x0A, 0x00, 0x03}));
    EXPECT_EQ(lightBoxLevelsPacket(303, 0, 600, 65535),
              (Bytes{0x5A, 0x0E, 0x01, 0x02, 0x00, 0x2F, 0x01, 0x00, 0x00, 0x58, 0x02, 0xFF, 0xFF, 0x03}));
}

TEST(LightBoxQuery, WhatCountsAsTheBox) {
    struct Case {
        Bytes reply;
        bool answered, isBox;
    };
    // A reply is the box when bytes 1 and 2, read as signed 8-bit values, sum to a multiple of
    // 256. For example, 0xF8 is -8, and 8 + (-8) = 0.
    const Case cases[] = {
        {{0x5A, 0x00, 0x00, 0x03}, true, true},   // both zero
        {{0x5A, 0x08, 0xF8}, true, true},         // 8 + (-8) = 0
        {{0xA5, 0xF8, 0x08, 0x01}, true, true},
        {{0x5A, 0x80, 0x80}, true, true},         // -128 + -128 = -256
        {{0x5A, 0x08, 0x00, 0x03}, true, false},  // 8 is no multiple of 256
        {{0x5A, 0x00}, true, false},              // too short to hold bytes 1 and 2
        {{}, false, false},                       // nothing came back
    };
    for (const Case& c : cases) {
        ScriptedPort port;
        port.answer = c.reply;
        // isBox starts opposite to the expected result, so a pass shows LightBoxQuery really wrote
        // it. When there is no answer, its value is not checked.
        bool isBox = !c.isBox;
        EXPECT_EQ(LightBoxQuery(&port, isBox), c.answered) << c.reply.size();
        if (c.answered) {
            EXPECT_EQ(isBox, c.isBox) << int(c.reply.size() > 1 ? c.reply[1] : 0);
        }
        // The expected timeouts follow from the 6-byte query: 6 × 5 + 500 = 530, and for an 8-byte
        // read, 8 × 5 + 50 = 90.
        EXPECT_EQ(port.written, lightBoxQueryPacket());
        // Write: 5 ms a byte + 500; read of up to 8 bytes: 5 ms a byte + 50.
        EXPECT_EQ(port.timeouts, (std::vector<int>{530, 90}));
    }
}

TEST(LightBoxCalls, NoHandleTouchesNothingAndShortWritesCount) {
    std::uint8_t b[4] = {1, 2, 3, 4};
    // A null handle gives 0 and leaves the buffer as it was, so b[0] is still 1. isBox also keeps
    // its true value through the failed query.
    EXPECT_EQ(WritePort(nullptr, b, 4), 0);
    EXPECT_EQ(ReadPort(nullptr, b, 4), 0);
    EXPECT_EQ(b[0], 1);
    bool isBox = true;
    EXPECT_FALSE(LightBoxInit(nullptr, true));
    EXPECT_FALSE(LightBoxQuery(nullptr, isBox));
    EXPECT_FALSE(LightBoxSetLevels(nullptr, 1, 2, 3, 4));
    EXPECT_TRUE(isBox);

    ScriptedPort port;
    port.writeLimit = 3;
    // WritePort reports the bytes actually taken: 3 of the 6.
    EXPECT_EQ(WritePort(&port, lightBoxQueryPacket().data(), 6), 3);
    EXPECT_TRUE(LightBoxSetLevels(&port, 10, 10, 10, 10)) << "any byte written is success";
    port.writeLimit = 0;
    EXPECT_FALSE(LightBoxInit(&port, true));
}

// The slave is first set to 9600 baud, 7 bits, even parity, so putting the settings back can be
// told apart from a reset to defaults. before is read again to hold what the driver actually
// stored.
TEST(SerialPortQt, OpensAPseudoTerminalWithTheBoxSettingsAndPutsItsOwnBack) {
    app();
    Pty pty(Bytes{0x5A, 0x00, 0x00, 0x03});
    ASSERT_FALSE(pty.path().isEmpty());
    termios before{};
    ::tcgetattr(pty.slave(), &before);
    ::cfsetspeed(&before, B9600);
    before.c_cflag = (before.c_cflag & ~CSIZE) | CS7 | PARENB;
    ::tcsetattr(pty.slave(), TCSANOW, &before);
    ::tcgetattr(pty.slave(), &before);

    // Configured paths are numbered after the machine's ports, starting from 1. With n paths in
    // all, the pty is number n and n + 1 does not exist.
    QtSerialPortList ports({pty.path()});
    const int n = int(ports.paths().size());
    EXPECT_EQ(ports.path(n), pty.path()) << "the configured paths follow the machine's ports";
    EXPECT_TRUE(PortExists(ports, n));
    EXPECT_FALSE(PortExists(ports, n + 1));
    EXPECT_FALSE(OpenPort(ports, n + 1, kLightBoxBaud));

    // Opening applies the box settings: 57600 baud, 8 data bits, no parity, one stop bit and no
    // flow control.
    PortHandle h = OpenPort(ports, n, kLightBoxBaud);
    ASSERT_TRUE(h);
    termios open{};
    ::tcgetattr(pty.slave(), &open);
    EXPECT_EQ(::cfgetospeed(&open), speed_t(B57600));
    EXPECT_EQ(open.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(open.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
    EXPECT_EQ(open.c_iflag & (IXON | IXOFF), tcflag_t(0));
    EXPECT_EQ(open.c_cc[VSTART], 0x11);
    EXPECT_EQ(open.c_cc[VSTOP], 0x13);

    EXPECT_TRUE(LightBoxInit(h.get(), true));
    bool isBox = false;
    // The pty answers 5A 00 00 03. Bytes 1 and 2 are both zero, so the query sees the box.
    EXPECT_TRUE(LightBoxQuery(h.get(), isBox));
    EXPECT_TRUE(isBox);
    EXPECT_TRUE(LightBoxSetLevels(h.get(), 10, 10, 10, 10));
    // Closing empties the handle and restores the slave's earlier speed, size and parity, which
    // are checked next.
    ClosePort(h);
    EXPECT_FALSE(h);

    termios after{};
    ::tcgetattr(pty.slave(), &after);
    EXPECT_EQ(::cfgetospeed(&after), ::cfgetospeed(&before));
    EXPECT_EQ(after.c_cflag & (CSIZE | PARENB), before.c_cflag & (CSIZE | PARENB));
    Bytes sent = lightBoxInitPacket(true), query = lightBoxQueryPacket(), levels = lightBoxLevelsPacket(10, 10, 10, 10);
    sent.insert(sent.end(), query.begin(), query.end());
    sent.insert(sent.end(), levels.begin(), levels.end());
    // Waits for all 28 bytes (8 + 6 + 14) in the order they were sent.
    EXPECT_EQ(pty.received(sent.size()), sent);
}

TEST(SerialPortQt, SearchFindsTheSimulatorsBoxAmongPortsThatAreNot) {
    app();
    qv::sim::Server sim;
    ASSERT_TRUE(sim.startLightBox()) << sim.error();
    Pty silent;                               // answers nothing
    Pty stranger(Bytes{0x5A, 0x08, 0x00, 0x03});  // answers, but not as the box
    QtSerialPortList ports({silent.path(), stranger.path(), QString::fromStdString(sim.lightBoxPath())});
    const QStringList paths = ports.paths();
    // paths is zero-based while port numbers start at 1, hence the + 1.
    const int expected = int(paths.indexOf(QString::fromStdString(sim.lightBoxPath()))) + 1;

    int found = 0;
    // The search runs over numbers 1 to the path count and reports the box's number in found. The
    // silent pty gives no answer, and the stranger's 08 00 fails the sum rule.
    PortHandle box = FindLightBox(ports, 1, int(paths.size()), &found);
    ASSERT_TRUE(box);
    EXPECT_EQ(found, expected);
    EXPECT_FALSE(stranger.received().empty()) << "the stranger was asked first";
    EXPECT_TRUE(PortExists(ports, expected - 1)) << "a port that is not the box was closed again";

    ASSERT_TRUE(LightBoxSetLevels(box.get(), 0, 0, 260, 89));
    // The box applies levels on its own thread, so the status is polled. The expected light is the
    // simulator's own kelvin value, truncated to long.
    std::string status = statusWith(sim, "box=0,0,260,89");
    EXPECT_NE(status.find("box=0,0,260,89"), std::string::npos) << status;
    EXPECT_NE(status.find("light=" + std::to_string(long(qv::sim::boxLight({0, 0, 260, 89}).kelvin)) + "K"),
              std::string::npos)
        << status;

    // Garbage on the line is counted by the box, which keeps answering.
    const std::uint8_t junk[] = {0x5A, 0x05, 0x09, 0x09, 0x07};
    // The junk goes out in full. The query after it still gets a box answer, and the simulator's
    // malformed count reaches 1.
    EXPECT_EQ(WritePort(box.get(), junk, 5), 5);
    bool isBox = false;
    EXPECT_TRUE(LightBoxQuery(box.get(), isBox));
    EXPECT_TRUE(isBox);
    status = statusWith(sim, "box_malformed=1");
    EXPECT_NE(status.find("box_malformed=1"), std::string::npos) << status;
}
