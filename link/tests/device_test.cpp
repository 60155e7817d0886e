// The device classes against the simulated camera on 127.0.0.1.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "link/deviceqv5310.h"
#include "link/deviceqv5320.h"
#include "link/tests/peer.h"
#include "sim/server.h"

using namespace qv;
using qv::test::Messages;
using qv::test::Peer;

namespace {

// Turns text into bytes for comparing request payloads and for setting the simulated
// configuration.
std::vector<std::uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file gives an empty string, because the stream fails at once.
    return {std::istreambuf_iterator<char>(in), {}};
}

// A private temporary directory, removed with its files afterwards.
struct TempDir {
    std::string path;
    TempDir() {
        // mkdtemp rewrites the X's in place, so the template must be a writable array. The
        // directory it creates has mode 0700.
        char tmpl[] = "/tmp/qvlink-test-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path, ec);
    }
    std::string file(const std::string& name, const std::string& content = {}) const {
        std::string p = path + "/" + name;
        // Without content nothing is written, so the returned path may name a file that does not
        // exist yet, as the download tests need.
        if (!content.empty()) std::ofstream(p, std::ios::binary) << content;
        return p;
    }
};

struct Device : ::testing::Test {
    // The default chip is 0x5330, and the simulated frame is 64 x 32, the size the frame tests
    // count on.
    explicit Device(std::uint32_t chip = 0x5330) : server(opts(chip)) {}
    static sim::Options opts(std::uint32_t chip) {
        sim::Options o;
        o.chip = chip;
        o.width = 64;
        o.height = 32;
        return o;
    }
    void SetUp() override {
        // Port 0 lets the system pick a free port, which port() reads back.
        ASSERT_TRUE(server.start(0)) << server.error();
        std::string err;
        ASSERT_TRUE(session.connect("127.0.0.1", server.port(), &err)) << err;
        // Both device kinds share one session, so any test can use either one.
        qv5310.attach(session);
        qv5320.attach(session);
    }
    void TearDown() override {
        session.disconnect();
        server.stop();
    }
    std::vector<sim::Request> requests(std::uint32_t code) { return server.requests(code); }

    sim::Server server;
    LinkSession session;
    TMyIspDevQV5310 qv5310;
    TMyIspDevQV5320 qv5320;
    // Tests read msgs.shown to check which messages the devices showed.
    Messages msgs;
    TempDir dir;
};

struct Device5320 : Device {
    Device5320() : Device(0x5320) {}
};

}  // namespace

TEST_F(Device, ChipIdDecidesTheKind) {
    struct Case {
        std::uint32_t id;
        bool kind0, kind1;
    };
    for (Case c : {Case{0x5330, true, false}, Case{0x5320, false, true}, Case{0, false, false},
                   Case{0x5310, false, false}}) {
        SCOPED_TRACE(c.id);
        // Each case resets the chip id, the request log and both opened flags, so the counts below
        // belong to this case alone.
        server.setChipId(c.id);
        server.clearRequests();
        qv5310.opened = qv5320.opened = false;
        EXPECT_EQ(qv5310.Open(""), c.kind0);
        EXPECT_EQ(qv5320.Open(""), c.kind1);
        EXPECT_EQ(qv5310.opened, c.kind0);
        EXPECT_EQ(qv5320.opened, c.kind1);
        // A refused chip is asked nothing but its id.
        EXPECT_EQ(requests(ISP_IOC_GET_CHIP_ID).size(), 2u);
        EXPECT_EQ(requests(ISP_IOC_GET_VERSION).size(), (c.kind0 || c.kind1) ? 1u : 0u);
    }
    EXPECT_TRUE(msgs.shown.empty());
}

TEST_F(Device, OpenReadsVersionAndSensorName) {
    // The version comes from the options: a camera of its own.
    sim::Options o = opts(0x5330);
    o.version = 0x0001020A;
    sim::Server s2(o);
    ASSERT_TRUE(s2.start(0));
    LinkSession sess;
    ASSERT_TRUE(sess.connect("127.0.0.1", s2.port()));
    TMyIspDevQV5310 dev;
    dev.attach(sess);
    std::string cfg = dir.file("a.cfg", "[INFO]\nISP=ISP610\nsensor=ov1234\n");
    ASSERT_TRUE(dev.Open(cfg));
    EXPECT_EQ(dev.VersionString(), "1.2.10");
    EXPECT_EQ(dev.versionMajor, 1u);
    EXPECT_EQ(dev.versionMinor, 2u);
    EXPECT_EQ(dev.versionPatch, 10u);
    // With the weighted sum major x 100 + minor x 10 + patch, the driver gives 1 x 100 + 2 x 10 +
    // 10 = 130. Asking for 1.3.0 also gives 130, so it passes, while 1.3.1 gives 131 and fails.
    EXPECT_TRUE(dev.DriverVersionAtLeast(1, 3, 0));  // 130 >= 130
    EXPECT_FALSE(dev.DriverVersionAtLeast(1, 3, 1));
    EXPECT_EQ(dev.sensorName, "ov1234");
    EXPECT_EQ(dev.cfgPath, cfg);
    sess.disconnect();
    s2.stop();
}

TEST(DeviceVersion, WeightedSumsCompare) {
    TMyIspDevQV5310 dev;
    // Under the weighted sum a minor of 10 carries into the major: 1 x 100 + 10 x 10 = 200, the
    // same as 2.0.0.
    dev.versionMajor = 1;
    dev.versionMinor = 10;
    dev.versionPatch = 0;
    EXPECT_TRUE(dev.DriverVersionAtLeast(2, 0, 0));  // 200 >= 200
    EXPECT_FALSE(dev.DriverVersionAtLeast(2, 0, 1));
}

TEST_F(Device, FrameSizeFromRegister0x10) {
    // The value is set straight on the simulated camera, and GetFrameSize must turn it into 1920 x
    // 1080.
    server.setReg(reg::kFrameSize, 0x0437077F);
    int w = 0, h = 0;
    ASSERT_TRUE(qv5310.GetFrameSize(w, h));
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);
}

TEST_F(Device, SetOutputFormatSetsPathBits) {
    struct Case {
        int format;
        bool ok;
        std::uint32_t expected;
    };
    // start is 0xABCD0FFF, with bits 12 to 14 cleared and the bits around them set.
    const std::uint32_t start = 0xABCD5FFF & ~0x7000u;  // other bits must survive
    // Formats 0, 1 and 2 set the three path bits to 111, 000 and 001. Formats 3 and -1 are refused
    // and leave the starting 011.
    for (Case c : {Case{0, true, start | 0x7000}, Case{1, true, start}, Case{2, true, start | 0x1000},
                   Case{3, false, start | 0x3000}, Case{-1, false, start | 0x3000}}) {
        SCOPED_TRACE(c.format);
        server.setReg(reg::kOutputPath, start | 0x3000);
        server.clearRequests();
        EXPECT_EQ(qv5310.SetOutputFormat(c.format), c.ok);
        EXPECT_EQ(server.reg(reg::kOutputPath), c.expected);
        // A refused format sends no write request at all.
        EXPECT_EQ(requests(kQV5310Codes.writeReg).size(), c.ok ? 1u : 0u);
    }
}

TEST_F(Device5320, RegistersUseTheChipsCodesAndEightBytes) {
    // Opening first lets the log be cleared afterwards, so the four calls below are the only
    // requests it holds.
    ASSERT_TRUE(qv5320.Open(""));
    server.clearRequests();
    ASSERT_TRUE(qv5320.WriteReg(0x1234, 0xCAFEF00D));
    std::uint32_t v = 0;
    ASSERT_TRUE(qv5320.ReadReg(0x1234, v));
    EXPECT_EQ(v, 0xCAFEF00Du);
    ASSERT_TRUE(qv5320.WriteSensorReg(0x30, 0x77));
    ASSERT_TRUE(qv5320.ReadSensorReg(0x30, v));
    EXPECT_EQ(v, 0x77u);
    EXPECT_EQ(server.sensorReg(0x30), 0x77u);

    // The log keeps arrival order, so the indexes check both the codes and their order.
    auto all = server.requests();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].code, kQV5320Codes.writeReg);
    EXPECT_EQ(all[1].code, kQV5320Codes.readReg);
    EXPECT_EQ(all[2].code, SENSOR_IOC_WRITE_REG);
    EXPECT_EQ(all[3].code, SENSOR_IOC_READ_REG);
    for (const auto& r : all) {
        EXPECT_EQ(r.length, 8u);
        EXPECT_EQ(r.argument, 0u);
        EXPECT_EQ(r.connection, 1);  // the command connection
    }
    EXPECT_EQ(all[0].direction, kDirToCamera);
    EXPECT_EQ(all[1].direction, kDirBoth);
}

TEST_F(Device, RegisterListsRoundTrip) {
    RegList w;
    w.add(0x100, 1);
    w.add(0x104, 2);
    w.add(0x108, 3);
    // The request carries 8 + 8 x 3 = 32 bytes for three entries.
    ASSERT_TRUE(qv5310.WriteRegList(w.data(), w.byteLength()));
    EXPECT_EQ(server.reg(0x104), 2u);
    RegList r;
    r.add(0x108);
    r.add(0x100);
    // Values come back in the order asked: entry 0 asks 0x108 and gets 3.
    ASSERT_TRUE(qv5310.ReadRegList(r.data(), r.byteLength()));
    EXPECT_EQ(r.value(0), 3u);
    EXPECT_EQ(r.value(1), 1u);
    auto reqs = requests(kQV5310Codes.writeRegList);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].length, 8u + 8u * 3u);

    // A failed list read is reported as a failure, not as register contents.
    server.failCode(kQV5310Codes.readRegList);
    EXPECT_FALSE(qv5310.ReadRegList(r.data(), r.byteLength()));
}

TEST_F(Device, RequestGuardSendsNothingWhenNotConnected) {
    // Clearing the connected flag is enough to stop register, ioctl, sensor and frame requests
    // before they are sent.
    session.connected = false;
    server.clearRequests();
    std::uint32_t v = 0;
    std::vector<std::uint8_t> frame(64 * 32 * 2);
    EXPECT_FALSE(qv5310.ReadReg(0x10, v));
    EXPECT_FALSE(qv5310.WriteReg(0x10, v));
    EXPECT_FALSE(qv5310.IoctlRead(ISP_IOC_GET_VERSION, &v, 4));
    EXPECT_FALSE(qv5310.IoctlWrite(0x40046940, &v, 4));
    EXPECT_FALSE(qv5310.WriteSensorReg(1, 1));
    EXPECT_EQ(qv5310.GrabFrame(frame.data(), std::uint32_t(frame.size())), 0u);
    // A device never attached to a session refuses as well.
    TMyIspDevQV5320 unassigned;
    EXPECT_FALSE(unassigned.ReadReg(0x10, v));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(msgs.shown.empty());
}

TEST_F(Device, GrabFrameOnTheImageConnection) {
    int w = 0, h = 0;
    ASSERT_TRUE(qv5310.GetFrameSize(w, h));
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 32);
    server.clearRequests();
    // The buffer is prefilled with 0xEE so a frame that left it untouched would be noticed. It
    // holds 64 x 32 x 2 = 4096 bytes.
    std::vector<std::uint8_t> frame(std::size_t(w) * h * 2, 0xEE);
    ASSERT_EQ(qv5310.GrabFrame(frame.data(), std::uint32_t(frame.size())), frame.size());
    auto all = server.requests();
    ASSERT_EQ(all.size(), 2u);
    // A grab is two requests, the frame size and then the frame, both on connection 0.
    EXPECT_EQ(all[0].code, kQV5310Codes.getFrameSize);
    EXPECT_EQ(all[1].code, kQV5310Codes.grabFrame);
    EXPECT_EQ(all[1].length, frame.size());
    EXPECT_EQ(all[0].connection, 0);
    EXPECT_EQ(all[1].connection, 0);
    // The frame came from the camera, not from the buffer's old contents.
    EXPECT_NE(std::count(frame.begin(), frame.end(), 0xEE), std::ptrdiff_t(frame.size()));
}

// A frame larger than the buffer fills the buffer and the rest is dropped;
// a smaller one leaves the tail. Either way the call returns the buffer's
// length and the next frame still arrives in step.
TEST_F(Device, GrabFrameOfAnotherSizeKeepsConnectionInStep) {
    const std::size_t frameBytes = 64 * 32 * 2;
    // small is 2048 + 16 = 2064 bytes, only part of the frame.
    const std::size_t small = frameBytes / 2 + 16;
    // The 64 guard bytes past small catch any write beyond the requested length.
    std::vector<std::uint8_t> guarded(small + 64, 0xA5);  // the bytes past `small` must survive
    EXPECT_EQ(qv5310.GrabFrame(guarded.data(), std::uint32_t(small)), small);
    for (std::size_t i = small; i < guarded.size(); ++i) ASSERT_EQ(guarded[i], 0xA5) << i;

    // The buffer is 8192 bytes, twice the frame. Only the first 4096 receive frame data, so byte
    // 4106 keeps 0x5A.
    std::vector<std::uint8_t> big(frameBytes * 2, 0x5A);
    EXPECT_EQ(qv5310.GrabFrame(big.data(), std::uint32_t(big.size())), big.size());
    EXPECT_EQ(big[frameBytes + 10], 0x5A);  // tail untouched
    std::vector<std::uint8_t> exact(frameBytes);
    // An exact-size grab after both mismatches shows that no leftover bytes were read as part of
    // this frame.
    EXPECT_EQ(qv5310.GrabFrame(exact.data(), std::uint32_t(exact.size())), exact.size());
    EXPECT_TRUE(msgs.shown.empty());
    EXPECT_TRUE(session.connected);
}

TEST_F(Device, GrabFrameInSmallPieces) {
    sim::Faults f;
    // The simulated camera sends the frame in pieces of at most 512 bytes.
    f.chunkBytes = 512;
    server.setFaults(f);
    std::vector<std::uint8_t> frame(64 * 32 * 2);
    EXPECT_EQ(qv5310.GrabFrame(frame.data(), std::uint32_t(frame.size())), frame.size());
}

TEST_F(Device, GrabFrameFailuresSayWhichStep) {
    std::vector<std::uint8_t> frame(64 * 32 * 2);
    // failCode makes the camera fail that request. clearFaults undoes it before the second case.
    server.failCode(kQV5310Codes.getFrameSize);
    EXPECT_EQ(qv5310.GrabFrame(frame.data(), std::uint32_t(frame.size())), 0u);
    server.clearFaults();
    server.failCode(kQV5310Codes.grabFrame);
    EXPECT_EQ(qv5310.GrabFrame(frame.data(), std::uint32_t(frame.size())), 0u);
    // Each failed step shows two messages: the general command failure, then one naming the step.
    ASSERT_EQ(msgs.shown.size(), 4u);
    EXPECT_EQ(msgs.shown[0].text, "Command fail!!");
    EXPECT_EQ(msgs.shown[1].text, "ISP_IOC_GET_FRAME_SIZE is failed\n");
    EXPECT_EQ(msgs.shown[1].caption, "Error");
    EXPECT_EQ(msgs.shown[2].text, "Command fail!!");
    EXPECT_EQ(msgs.shown[3].text, "ISP_IOC_GRAB_FRAME is failed\n");
}

TEST_F(Device, FrameSizeBeyondTheLimitIsRefusedBeforeTheGrab) {
    std::vector<std::uint8_t> frame(64 * 32 * 2);
    sim::Faults f;
    // One byte above kMaxFrameBytes is refused after the size answer, so no grab request is sent.
    f.answer32[kQV5310Codes.getFrameSize] = kMaxFrameBytes + 1;
    server.setFaults(f);
    server.clearRequests();
    EXPECT_EQ(qv5310.GrabFrame(frame.data(), std::uint32_t(frame.size())), 0u);
    ASSERT_FALSE(msgs.shown.empty());
    EXPECT_EQ(msgs.shown.back().text, "ISP_IOC_GET_FRAME_SIZE is failed\n");
    EXPECT_TRUE(server.requests(kQV5310Codes.grabFrame).empty());
    // A size above the buffer but within the limit is read, and the excess dropped.
    f.answer32[kQV5310Codes.getFrameSize] = std::uint32_t(frame.size()) * 2;
    server.setFaults(f);
    EXPECT_EQ(qv5310.GrabFrame(frame.data(), std::uint32_t(frame.size())), frame.size());
    // A second grab confirms that the dropped excess was drained from the connection.
    EXPECT_EQ(qv5310.GrabFrame(frame.data(), std::uint32_t(frame.size())), frame.size());  // still in step
}

TEST_F(Device, CameraClosingMidFrameDisconnectsSession) {
    std::string lost;
    session.setOnDisconnected([&](const std::string& r) { lost = r; });
    sim::Faults f;
    f.closeAfter = 1;  // answers the size request, then closes on the grab
    server.setFaults(f);
    std::vector<std::uint8_t> frame(64 * 32 * 2);
    EXPECT_EQ(qv5310.GrabFrame(frame.data(), std::uint32_t(frame.size())), 0u);
    // Losing the connection mid-frame clears the connected flag, closes the image connection and
    // calls the handler with a reason.
    EXPECT_FALSE(session.connected);
    EXPECT_FALSE(session.imageConnection.isActive());
    EXPECT_FALSE(lost.empty());
    ASSERT_FALSE(msgs.shown.empty());
    EXPECT_EQ(msgs.shown.back().text, "ISP_IOC_GRAB_FRAME is failed\n");
    // Later requests are refused by the guard, quietly.
    std::uint32_t v;
    msgs.shown.clear();
    EXPECT_FALSE(qv5310.ReadReg(0x10, v));
    EXPECT_TRUE(msgs.shown.empty());
}

TEST_F(Device, WrongStatusSignatureFailsRequest) {
    sim::Faults f;
    f.wrongSignature = true;
    server.setFaults(f);
    std::uint32_t v = 0;
    EXPECT_FALSE(qv5310.ReadReg(0x10, v));
    ASSERT_EQ(msgs.shown.size(), 1u);
    EXPECT_EQ(msgs.shown[0].text, "CSW signature or tag is not correct");
    EXPECT_EQ(msgs.shown[0].caption, "Fail");
}

TEST_F(Device, DownloadCfgRefusesShortFileWithoutSecondRequest) {
    std::string path = dir.file("down.cfg");
    // The file is 31 bytes, one short of the 32 the second case ensures. The download stops after
    // the size request and writes no file.
    server.setCfg(std::vector<std::uint8_t>(31, 'x'));
    server.clearRequests();
    EXPECT_FALSE(qv5310.DownloadCfg(path));
    EXPECT_EQ(requests(kQV5310Codes.getCfgSize).size(), 1u);
    EXPECT_EQ(requests(kQV5310Codes.getCfg).size(), 0u);
    EXPECT_EQ(::access(path.c_str(), F_OK), -1);

    std::string text = "[INFO]\nISP=ISP610\nsensor=sx32\n;padding....\n";
    ASSERT_GE(text.size(), 32u);
    server.setCfg(bytesOf(text));
    ASSERT_TRUE(qv5310.DownloadCfg(path));
    EXPECT_EQ(readFile(path), text);
    EXPECT_EQ(qv5310.cfgPath, path);
    EXPECT_EQ(qv5310.sensorName, "sx32");
}

TEST_F(Device, FailedDownloadKeepsTheOldFile) {
    std::string path = dir.file("keep.cfg", "[INFO]\nISP=ISP610\nsensor=old\n");
    server.failCode(kQV5310Codes.getCfg);
    EXPECT_FALSE(qv5310.DownloadCfg(path));
    EXPECT_EQ(readFile(path), "[INFO]\nISP=ISP610\nsensor=old\n");
    // Exactly one entry is left in the directory, so no temporary file stayed next to keep.cfg.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1) << "a file left behind";
}

// A camera that sends a request's data and then answers -1: the data is no
// answer. The version reads as unknown (0.0.0), and a configuration size
// answered that way starts no download.
TEST(DeviceFailedAnswers, DataOfAFailedRequestIsNotUsed) {
    // The peer answers the chip id with status 0. It then sends data followed by status -1 for
    // both the version and the configuration size.
    Peer peer([](Peer& p) {
        CommandBlock cb;
        std::vector<std::uint8_t> data;
        const std::uint32_t answers[] = {0x5330, 0x0001020A, 4096};
        const std::int32_t status[] = {0, -1, -1};
        for (int i = 0; i < 3; ++i) {
            if (!p.readRequest(cb, data)) return;
            p.writeAll(&answers[i], 4);
            p.writeStatus(cb.tag, status[i]);
        }
    });
    SocketConnection conn;
    ASSERT_TRUE(conn.adopt(peer.hostFd, true));
    std::atomic<bool> connected{true};
    TMyIspDevQV5310 dev;
    dev.setConnections(nullptr, &conn);
    dev.setConnectedFlag(&connected);
    Messages msgs;
    // Open succeeds on the chip id, while the failed version answer leaves the version unknown.
    ASSERT_TRUE(dev.Open(""));
    EXPECT_EQ(dev.VersionString(), "0.0.0");
    EXPECT_FALSE(dev.DownloadCfg("/tmp/qvlink-never-written.cfg"));
    conn.close();
    peer.join();
    // Only three requests reach the peer, so the failed size led to no further download request.
    EXPECT_EQ(peer.rawBlocks.size(), 3u);
    EXPECT_EQ(::access("/tmp/qvlink-never-written.cfg", F_OK), -1);
}

// A camera announcing a configuration far too big to be one is refused
// before anything is allocated or asked for.
TEST(DeviceCfg, HugeAnnouncedSizeIsRefused) {
    Peer peer([](Peer& p) {
        CommandBlock cb;
        std::vector<std::uint8_t> data;
        ASSERT_TRUE(p.readRequest(cb, data));
        // The announced size is 0xFFFFFFF0 bytes, sent with status 0.
        std::uint32_t n = 0xFFFFFFF0;
        p.writeAll(&n, 4);
        p.writeStatus(cb.tag, 0);
    });
    SocketConnection conn;
    ASSERT_TRUE(conn.adopt(peer.hostFd, true));
    std::atomic<bool> connected{true};
    TMyIspDevQV5310 dev;
    dev.setConnections(nullptr, &conn);
    dev.setConnectedFlag(&connected);
    EXPECT_FALSE(dev.DownloadCfg("/tmp/qvlink-never-written.cfg"));
    peer.join();
    // Only the size request reached the peer.
    EXPECT_EQ(peer.rawBlocks.size(), 1u);
    EXPECT_EQ(::access("/tmp/qvlink-never-written.cfg", F_OK), -1);
}

TEST_F(Device5320, UploadCfgPutsThenLoads) {
    std::string text = "[INFO]\nISP=ISP618\nsensor=up1\n[AE]\ntarget=50\n";
    std::string path = dir.file("up.cfg", text);
    ASSERT_TRUE(qv5320.Open(""));
    server.clearRequests();
    ASSERT_TRUE(qv5320.UploadCfg(path));
    auto all = server.requests();
    ASSERT_EQ(all.size(), 2u);
    // putCfg carries the file's bytes unchanged, and loadCfg then names a path on the camera.
    EXPECT_EQ(all[0].code, kQV5320Codes.putCfg);
    EXPECT_EQ(all[0].payload, bytesOf(text));
    EXPECT_EQ(all[1].code, kQV5320Codes.loadCfg);
    // The path travels as 20 bytes: 19 characters and a terminating zero.
    ASSERT_EQ(all[1].payload.size(), 20u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(all[1].payload.data())), "/tmp/isp618_tmp.cfg");
    EXPECT_EQ(all[1].payload[19], 0);
    EXPECT_EQ(server.cfgText(), text);

    server.clearRequests();
    // A missing file fails before any request is sent.
    EXPECT_FALSE(qv5320.UploadCfg(dir.path + "/missing.cfg"));
    EXPECT_TRUE(server.requests().empty());
}

namespace {
// Records each call in order and accepts all of them, so the test can see which calls reach the
// host.
struct RecordingHost : TuningHost {
    std::vector<std::string> calls;
    bool ShowTuningWindow(const std::string& p) override { return calls.push_back("show " + p), true; }
    void EnableTuning(bool e) override { calls.push_back(e ? "enable" : "disable"); }
    bool LoadCfgToPages(const std::string& p) override { return calls.push_back("load " + p), true; }
    bool SaveCfgFromPages(const std::string& p) override { return calls.push_back("save " + p), true; }
    // Always reports init mode, so the device's answer changes once this host is set.
    bool IsInInitMode() override { return true; }
    void SetInitMode(bool e) override { calls.push_back(e ? "init" : "noinit"); }
};
}  // namespace

TEST(DeviceTuning, TypeCheckGuardsTheTuningWindow) {
    Messages msgs;
    TempDir dir;
    std::string f610 = dir.file("a.cfg", "[INFO]\nISP=ISP610\nsensor=s610\n");
    // Lower-case section and key names are accepted for ISP618, so names match regardless of case.
    // The file has no sensor key, which gives "unknown".
    std::string f618 = dir.file("b.cfg", "[info]\nisp=ISP618\n");
    std::string noInfo = dir.file("c.cfg", "[AE]\nx=1\n");
    // A lower-case ISP value is refused, so the value is compared with its case.
    std::string lower = dir.file("d.cfg", "[INFO]\nISP=isp610\n");
    TMyIspDevQV5310 d0;
    TMyIspDevQV5320 d1;
    EXPECT_TRUE(d0.CfgMatches(f610));
    EXPECT_FALSE(d0.CfgMatches(f618));
    EXPECT_TRUE(d1.CfgMatches(f618));
    EXPECT_FALSE(d0.CfgMatches(noInfo));
    EXPECT_FALSE(d1.CfgMatches(noInfo));
    EXPECT_FALSE(d0.CfgMatches(lower));
    EXPECT_EQ(d1.GetSensorName(f618), "unknown");

    // Without a tuning window: the checks still hold, nothing else happens.
    EXPECT_TRUE(d0.ShowTuningWindow(f610));
    EXPECT_FALSE(d0.ShowTuningWindow(f618));
    EXPECT_FALSE(d1.ShowTuningWindow(f610));
    // Two refusals gave two messages, and the accepted call gave none.
    ASSERT_EQ(msgs.shown.size(), 2u);
    EXPECT_EQ(msgs.shown[0].text, "Config file doest not match!");
    EXPECT_EQ(msgs.shown[1].text, "Config file does not match!");
    EXPECT_EQ(msgs.shown[1].caption, "Error");
    EXPECT_FALSE(d0.IsInInitMode());

    RecordingHost host;
    d0.setTuningHost(&host);
    EXPECT_TRUE(d0.ShowTuningWindow(f610));
    // The refused load still records cfgPath but reaches the host with nothing, so host.calls
    // holds no load of f618.
    EXPECT_FALSE(d0.LoadCfgToPages(f618));  // refused quietly, but remembered
    EXPECT_EQ(d0.cfgPath, f618);
    EXPECT_TRUE(d0.LoadCfgToPages(f610));
    EXPECT_EQ(d0.sensorName, "s610");
    EXPECT_TRUE(d0.SaveCfgFromPages(f610));
    d0.EnableTuning(false);
    d0.SetInitMode(true);
    EXPECT_TRUE(d0.IsInInitMode());
    EXPECT_EQ(host.calls, (std::vector<std::string>{"show " + f610, "load " + f610, "save " + f610, "disable",
                                                    "init"}));
    // None of the calls forwarded to the host added a message.
    EXPECT_EQ(msgs.shown.size(), 2u);
}
