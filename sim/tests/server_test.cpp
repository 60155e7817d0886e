// The protocol server: framing, registers, driver values, the configuration
// file, frames, the record and the fault switches.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "sim/framestamp.h"
#include "sim/server.h"
#include "sim/tests/client.h"

using namespace qv::sim;
using qv::sim::test::Client;

namespace {

// Runs once for each chip id from INSTANTIATE_TEST_SUITE_P, with a 64 x 32 picture. start(0) lets
// the system pick a free port, and cmd connects to it.
struct ServerFixture : ::testing::TestWithParam<std::uint32_t> {
    void SetUp() override {
        Options o;
        o.chip = GetParam();
        o.width = 64;
        o.height = 32;
        server = std::make_unique<Server>(o);
        ASSERT_TRUE(server->start(0)) << server->error();
        ASSERT_TRUE(cmd.connectTo(server->port()));
    }
    // The chip-specific request codes, so that one test body serves both chips.
    const ChipCodes& codes() const { return server->codes(); }
    std::unique_ptr<Server> server;
    Client cmd;
};

}  // namespace

TEST_P(ServerFixture, IdentifiesTheChipAndVersion) {
    std::uint32_t id = 0, ver = 0;
    ASSERT_TRUE(cmd.read32(kGetChipId, id));
    EXPECT_EQ(id, GetParam());
    ASSERT_TRUE(cmd.read32(kGetVersion, ver));
    EXPECT_EQ(ver, 0x00010203u);
    // setChipId acts on the running server: the next read on the same connection already answers
    // 0.
    server->setChipId(0);
    ASSERT_TRUE(cmd.read32(kGetChipId, id));
    EXPECT_EQ(id, 0u);
}

TEST_P(ServerFixture, RegisterWrittenIsReadBack) {
    // Each case writes with one code and reads back with its paired code; the last case uses the
    // sensor codes, which both chips share.
    struct Case { std::uint32_t write, read, addr, value; };
    const Case cases[] = {
        {codes().writeReg, codes().readReg, 0x1234, 0xDEADBEEF},
        {codes().writeReg, codes().readReg, 0x0C, 0x7000},
        {kSensorWriteReg, kSensorReadReg, 0x3012, 0x0456},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(cmd.write(c.write, Client::le({c.addr, c.value})));
        std::vector<std::uint8_t> buf = Client::le({c.addr, 0});
        ASSERT_TRUE(cmd.writeRead(c.read, buf));
        EXPECT_EQ(getLe32(buf.data()), c.addr);  // the reply overwrites the whole buffer
        EXPECT_EQ(getLe32(buf.data() + 4), c.value) << std::hex << c.addr;
    }
    EXPECT_EQ(server->reg(0x1234), 0xDEADBEEFu);
    EXPECT_EQ(server->sensorReg(0x3012), 0x0456u);
    EXPECT_EQ(server->reg(0x3012), 0u);  // sensor and ISP registers are separate
}

TEST_P(ServerFixture, RegisterListsWriteAndRead) {
    // A list is a count (2), then a zero word, then address/value pairs: 0x100 = 11 and 0x104 =
    // 22.
    ASSERT_TRUE(cmd.write(codes().writeRegList, Client::le({2, 0, 0x100, 11, 0x104, 22})));
    // The addresses are asked in another order, and 0x999 was never written. The reply keeps the
    // asked order and gives 0 for 0x999.
    std::vector<std::uint8_t> buf = Client::le({3, 0, 0x104, 0, 0x100, 0, 0x999, 0});
    ASSERT_TRUE(cmd.writeRead(codes().readRegList, buf));
    EXPECT_EQ(buf, Client::le({3, 0, 0x104, 22, 0x100, 11, 0x999, 0}));
    // A count larger than the data phase is refused, and nothing is written.
    EXPECT_FALSE(cmd.write(codes().writeRegList, Client::le({5, 0, 0x100, 99})));
    EXPECT_EQ(server->reg(0x100), 11u);
}

TEST_P(ServerFixture, DriverValueIsAnsweredByItsReadCode) {
    ASSERT_TRUE(cmd.write32(0x40047700, 0));          // AWB enable off
    ASSERT_TRUE(cmd.write(0x400C7708, Client::le({1024, 900, 1100})));
    std::uint32_t v = 1;
    // Each read code shares its low 24 bits with the write code it answers. v starts at 1, so a
    // reply of 0 shows.
    ASSERT_TRUE(cmd.read32(0x80047700, v));
    EXPECT_EQ(v, 0u);
    std::vector<std::uint8_t> g;
    ASSERT_TRUE(cmd.read(0x800C7708, g, 12));
    EXPECT_EQ(g, Client::le({1024, 900, 1100}));
    // The stored value can be looked up by the write code or by the read code.
    ASSERT_TRUE(server->value(0x400C7708).has_value());
    EXPECT_EQ(*server->value32(0x80047700), 0);
}

TEST_P(ServerFixture, ConfigurationPutAndLoadedIsWhatGetReturns) {
    const std::string original = server->cfgText();
    // The new text keeps the ISP type that the starting configuration names and changes the rest.
    ASSERT_NE(original.find(codes().ispType), std::string::npos);
    std::string text = "[INFO]\nISP=" + std::string(codes().ispType) +
                       "\nsensor=other\n[USER]\nbrightness=200\n";
    std::vector<std::uint8_t> file(text.begin(), text.end());
    ASSERT_TRUE(cmd.write(codes().putCfg, file));
    // Put alone does not change the file in force.
    std::uint32_t n = 0;
    ASSERT_TRUE(cmd.read32(codes().getCfgSize, n));
    EXPECT_EQ(n, original.size());
    std::string path = codes().loadPath;
    std::vector<std::uint8_t> p(path.begin(), path.end());
    p.push_back(0);
    // The path is sent with its terminating zero; 20 bytes means loadPath is 19 characters long.
    ASSERT_EQ(p.size(), 20u);
    ASSERT_TRUE(cmd.write(codes().loadCfg, p));
    ASSERT_TRUE(cmd.read32(codes().getCfgSize, n));
    // Load puts the stored text in force byte for byte: first the size is checked, then the
    // content.
    ASSERT_EQ(n, file.size());
    std::vector<std::uint8_t> got;
    ASSERT_TRUE(cmd.read(codes().getCfg, got, n));
    EXPECT_EQ(got, file);
}

TEST_P(ServerFixture, LoadWithoutPutOrWithAnotherPathFails) {
    std::string path = codes().loadPath;
    std::vector<std::uint8_t> p(path.begin(), path.end());
    p.push_back(0);
    // Nothing has been put yet, so loading even the right path fails.
    EXPECT_FALSE(cmd.write(codes().loadCfg, p));
    ASSERT_TRUE(cmd.write(codes().putCfg, {'[', 'A', ']', '\n'}));
    std::vector<std::uint8_t> other = {'/', 't', 'm', 'p', '/', 'x', 0};
    // A file has now been put, but the path is not loadPath. So this load fails too, and the text
    // in force is not the put one.
    EXPECT_FALSE(cmd.write(codes().loadCfg, other));
    EXPECT_NE(server->cfgText(), "[A]\n");
}

TEST_P(ServerFixture, FramesFollowRegistersAndCarryTheirSequence) {
    Client img(server->port());
    std::vector<std::uint8_t> f;
    ASSERT_TRUE(img.grab(codes(), f));
    EXPECT_EQ(f.size(), 64u * 32 * 2);
    auto s0 = yuvFrameSequence(f.data(), f.size());
    ASSERT_TRUE(s0);
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(img.grab(codes(), f));
        // Each grab advances the stamped sequence by one.
        EXPECT_EQ(*yuvFrameSequence(f.data(), f.size()), *s0 + i);
    }
    // 1920 x 1080 in register 0x10 and raw output in 0x0C.
    ASSERT_TRUE(cmd.write(codes().writeReg, Client::le({0x10, 0x0437077F})));
    ASSERT_TRUE(cmd.write(codes().writeReg, Client::le({0x0C, 0x7000})));
    ASSERT_TRUE(img.grab(codes(), f));
    EXPECT_EQ(f.size(), 1920u * 1080 * 2);
    // The fifth grab is raw, and the count runs on across the format change to s0 + 4.
    EXPECT_EQ(*rawFrameSequence(f.data(), f.size()), *s0 + 4);
    // Each sample is two bytes, low byte first, so a high byte under 16 keeps the sample below
    // 4096. The first 64 bytes are not checked.
    for (std::size_t i = 64; i < f.size(); i += 2) ASSERT_LT(f[i + 1], 16) << "12-bit samples";
}

TEST_P(ServerFixture, RecordsEveryRequest) {
    server->clearRequests();
    ASSERT_TRUE(cmd.write32(0x40046502, 110));
    std::uint32_t v;
    ASSERT_TRUE(cmd.read32(0x80046502, v));
    EXPECT_EQ(v, 110u);
    auto rec = server->requests();
    ASSERT_EQ(rec.size(), 2u);
    EXPECT_EQ(rec[0].code, 0x40046502u);
    // Direction 1 is the write, recorded with its payload; direction 2 is the read, recorded
    // without a payload.
    EXPECT_EQ(rec[0].direction, 1u);
    EXPECT_EQ(rec[0].length, 4u);
    EXPECT_EQ(rec[0].payload, Client::le({110}));
    EXPECT_EQ(rec[1].direction, 2u);
    EXPECT_TRUE(rec[1].payload.empty());
    EXPECT_EQ(rec[1].tag, cmd.lastTag());
    // This filters by code. The read code differs, so only the write matches.
    EXPECT_EQ(server->requests(0x40046502).size(), 1u);
}

TEST_P(ServerFixture, ZeroLengthRequestExchangesOnlyTheBlocks) {
    // Direction 1 with a length of 0 means there is no data phase in either direction, only the
    // command and status blocks.
    auto r = cmd.exchange(0x40046999, 1, {}, 0);
    EXPECT_TRUE(r.good(cmd.lastTag()));
}

INSTANTIATE_TEST_SUITE_P(BothChips, ServerFixture, ::testing::Values(0x5330u, 0x5320u),
                         [](const auto& i) { return i.param == 0x5330u ? "QV5330" : "QV5320"; });

// --- fault switches -------------------------------------------------------

namespace {
// No chip is set, so the server runs with its defaults. The tests below show these are chip 0x5330
// and its codes.
struct FaultTest : ::testing::Test {
    void SetUp() override {
        Options o;
        o.width = 64;
        o.height = 32;
        server = std::make_unique<Server>(o);
        ASSERT_TRUE(server->start(0));
        ASSERT_TRUE(cmd.connectTo(server->port()));
    }
    std::unique_ptr<Server> server;
    Client cmd;
};
}  // namespace

TEST_F(FaultTest, FailedCodeAnswersMinusOneAndKeepsFraming) {
    server->failCode(kGetChipId);
    // io being true means the exchange completed on the wire; only the status carries the failure.
    auto r = cmd.exchange(kGetChipId, 2, {}, 4);
    ASSERT_TRUE(r.io);
    EXPECT_EQ(r.status.status, -1);
    EXPECT_EQ(r.status.tag, cmd.lastTag());
    // The driver call failed, so the write did not happen.
    server->failCode(kChip5330.writeReg);
    // With the write code failed, write() reports false and register 0x50 stays 0.
    EXPECT_FALSE(cmd.write(kChip5330.writeReg, Client::le({0x50, 7})));
    EXPECT_EQ(server->reg(0x50), 0u);
    server->clearFaults();
    std::uint32_t id = 0;
    EXPECT_TRUE(cmd.read32(kGetChipId, id));
    EXPECT_EQ(id, 0x5330u);
}

TEST_F(FaultTest, WrongTagAndSignature) {
    Faults f;
    f.wrongTag = true;
    server->setFaults(f);
    auto r = cmd.exchange(kGetChipId, 2, {}, 4);
    ASSERT_TRUE(r.io);
    // wrongTag answers with the request's tag plus one.
    EXPECT_EQ(r.status.tag, cmd.lastTag() + 1);
    f.wrongTag = false;
    f.wrongSignature = true;
    server->setFaults(f);
    r = cmd.exchange(kGetChipId, 2, {}, 4);
    ASSERT_TRUE(r.io);
    EXPECT_NE(r.status.signature, kStatusSignature);
}

TEST_F(FaultTest, ClosesAConnectionAfterNRequests) {
    Faults f;
    // Two requests are served and then the connection is dropped, so the third read fails.
    f.closeAfter = 2;
    server->setFaults(f);
    std::uint32_t id;
    EXPECT_TRUE(cmd.read32(kGetChipId, id));
    EXPECT_TRUE(cmd.read32(kGetChipId, id));
    EXPECT_FALSE(cmd.read32(kGetChipId, id));
    // A reconnect is served again.
    ASSERT_TRUE(cmd.connectTo(server->port()));
    EXPECT_TRUE(cmd.read32(kGetChipId, id));
    EXPECT_GE(server->connectionsAccepted(), 2u);
}

TEST_F(FaultTest, SmallPiecesStillDeliverEveryByte) {
    Faults f;
    // Replies go out in 7-byte pieces: the 4096-byte frame comes in 586 pieces, the last one a
    // single byte.
    f.chunkBytes = 7;
    server->setFaults(f);
    Client img(server->port());
    std::vector<std::uint8_t> a, b;
    ASSERT_TRUE(img.grab(server->codes(), a));
    server->clearFaults();
    ASSERT_TRUE(img.grab(server->codes(), b));
    ASSERT_EQ(a.size(), b.size());
    // Equal sizes and the next sequence number show that the chunked frame arrived whole and in
    // order.
    EXPECT_EQ(*yuvFrameSequence(b.data(), b.size()), *yuvFrameSequence(a.data(), a.size()) + 1);
}

TEST(ServerStart, RefusesAMissingConfigurationFile) {
    Options o;
    o.cfgPath = "/nonexistent/x.cfg";
    Server s(o);
    EXPECT_FALSE(s.start(0));
    EXPECT_NE(s.error().find("/nonexistent/x.cfg"), std::string::npos);
}

TEST(ServerStart, BadCommandSignatureClosesTheConnection) {
    Server s;
    ASSERT_TRUE(s.start(0));
    Client c(s.port());
    // Only the first three of the 24 bytes are set, so the command signature cannot match.
    std::uint8_t junk[24] = {1, 2, 3};
    ASSERT_TRUE(c.sendAll(junk, sizeof junk));
    std::uint8_t b;
    // recv gives 0 on an orderly close; an error or a timeout would give -1.
    EXPECT_EQ(::recv(c.fd(), &b, 1, 0), 0);  // orderly close, no answer
}

// The program: "--port 0" prints the chosen port on its first line.
TEST(Program, PrintsItsPortFirstAndServes) {
    int out[2];
    // The child's stdout becomes this pipe's write end, and the read end is closed in the child.
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    const char* argv[] = {QV_CAMSIM, "--port", "0", "--chip", "5320", "--size", "640x480", nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, QV_CAMSIM, &fa, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    // With the parent's write end closed, the loop below ends at the first newline, or at end of
    // file if the child exits first.
    std::string line;
    char ch;
    while (::read(out[0], &ch, 1) == 1 && ch != '\n') line += ch;
    ::close(out[0]);
    // atoi gives 0 for a line that is not a number, which fails the check and skips the client
    // part.
    int port = std::atoi(line.c_str());
    EXPECT_GT(port, 0) << line;
    if (port > 0) {
        // Started with chip 5320 and 640x480, the program answers that id and holds
        // packFrameSize(640, 480) in register 0x10.
        Client c{std::uint16_t(port)};
        std::uint32_t id = 0;
        EXPECT_TRUE(c.read32(kGetChipId, id));
        EXPECT_EQ(id, 0x5320u);
        std::vector<std::uint8_t> buf = Client::le({0x10, 0});
        EXPECT_TRUE(c.writeRead(kChip5320.readReg, buf));
        EXPECT_EQ(getLe32(buf.data() + 4), packFrameSize(640, 480));
    }
    ::kill(pid, SIGTERM);
    int st = 0;
    ::waitpid(pid, &st, 0);
    // SIGTERM must end the program with exit status 0, not kill it by the signal.
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
}
