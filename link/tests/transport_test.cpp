// The framed request transport against a scripted peer on a socket pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "link/socketinf.h"
#include "link/tests/peer.h"

using namespace qv;
using qv::test::Messages;
using qv::test::Peer;

namespace {

// A peer that answers `count` requests: echoes nothing back for direction 1,
// sends `reply` (or zeros) for directions 2 and 3, then the given status.
std::function<void(Peer&)> answer(std::int32_t status, std::vector<std::uint8_t> reply = {},
                                  int count = 1) {
    return [=](Peer& p) {
        for (int i = 0; i < count; ++i) {
            CommandBlock cb;
            std::vector<std::uint8_t> data;
            if (!p.readRequest(cb, data)) return;
            if (cb.direction != kDirToCamera) {
                std::vector<std::uint8_t> out = reply;
                out.resize(cb.length);
                p.writeAll(out.data(), out.size());
            }
            p.writeStatus(cb.tag, status);
        }
    };
}

}  // namespace

TEST(Transport, CommandBlockLayoutIsLittleEndianUsbc) {
    Peer peer(answer(0));
    SocketConnection conn;
    ASSERT_TRUE(conn.adopt(peer.hostFd, true));
    SetTagCounter(0x01020304);
    std::uint32_t value = 0xAABBCCDD;
    ASSERT_TRUE(CmdWrite(&conn, 0xC0086904, 0, &value, 4));
    peer.join();
    const std::vector<std::uint8_t> expected = {
        'U', 'S', 'B', 'C', 0x04, 0x03, 0x02, 0x01, 0x04, 0x69, 0x08, 0xC0,
        0, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0};
    ASSERT_EQ(peer.rawBlocks.size(), 1u);
    EXPECT_EQ(peer.rawBlocks[0], expected);
}

// Only -1 fails; every other status is a success, and a zero-length request
// exchanges just the two blocks.
TEST(Transport, StatusDecidesZeroLengthRequest) {
    struct Case {
        std::int32_t status;
        bool ok;
    };
    for (Case c : {Case{1, true}, Case{0, true}, Case{-2, true}, Case{-1, false}}) {
        SCOPED_TRACE(c.status);
        Messages msgs;
        Peer peer([&](Peer& p) {
            CommandBlock cb;
            std::vector<std::uint8_t> data;
            ASSERT_TRUE(p.readRequest(cb, data));
            EXPECT_EQ(cb.length, 0u);
            EXPECT_EQ(cb.direction, kDirToCamera);
            p.writeStatus(cb.tag, c.status);
            // Nothing else may follow the command block.
            std::uint8_t extra;
            EXPECT_EQ(::recv(p.fd, &extra, 1, MSG_DONTWAIT), -1);
        });
        SocketConnection conn;
        ASSERT_TRUE(conn.adopt(peer.hostFd, true));
        EXPECT_EQ(CmdWrite(&conn, 0x40046501, 0, nullptr, 0), c.ok);
        peer.join();
        if (c.ok) {
            EXPECT_TRUE(msgs.shown.empty());
        } else {
            ASSERT_EQ(msgs.shown.size(), 1u);
            EXPECT_EQ(msgs.shown[0].text, "Command fail!!");
            EXPECT_EQ(msgs.shown[0].caption, "Fail");
        }
        EXPECT_TRUE(conn.isActive());
    }
}

TEST(Transport, WrongTagOrSignatureIsRejected) {
    struct Case {
        const char* name;
        std::int32_t tagDelta;
        std::uint32_t signature;
    };
    for (Case c : {Case{"late answer", -1, kCswSignature}, Case{"bad signature", 0, 0x53425356}}) {
        SCOPED_TRACE(c.name);
        Messages msgs;
        Peer peer([&](Peer& p) {
            CommandBlock cb;
            std::vector<std::uint8_t> data;
            ASSERT_TRUE(p.readRequest(cb, data));
            std::uint32_t v = 7;
            p.writeAll(&v, 4);
            p.writeStatus(cb.tag + std::uint32_t(c.tagDelta), 0, c.signature);
        });
        SocketConnection conn;
        ASSERT_TRUE(conn.adopt(peer.hostFd, true));
        std::uint32_t v = 0;
        EXPECT_FALSE(CmdRead(&conn, 0x80040000, 0, &v, 4));
        peer.join();
        ASSERT_EQ(msgs.shown.size(), 1u);
        EXPECT_EQ(msgs.shown[0].text, "CSW signature or tag is not correct");
        EXPECT_EQ(msgs.shown[0].caption, "Fail");
    }
}

TEST(Transport, TagCounterWrapsAndIsShared) {
    Peer peer(answer(0, {}, 3));
    SocketConnection conn;
    ASSERT_TRUE(conn.adopt(peer.hostFd, true));
    SetTagCounter(0xFFFFFFFE);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(CmdWrite(&conn, 1, 0, nullptr, 0));
    peer.join();
    ASSERT_EQ(peer.rawBlocks.size(), 3u);
    EXPECT_EQ(DecodeCommandBlock(peer.rawBlocks[0].data()).tag, 0xFFFFFFFEu);
    EXPECT_EQ(DecodeCommandBlock(peer.rawBlocks[1].data()).tag, 0xFFFFFFFFu);
    EXPECT_EQ(DecodeCommandBlock(peer.rawBlocks[2].data()).tag, 0u);
    EXPECT_EQ(NextTag(), 1u);
}

TEST(Transport, TagsStayUniqueAcrossThreads) {
    SetTagCounter(0);
    std::vector<std::uint32_t> a(20000), b(20000);
    std::thread t([&] {
        for (auto& x : a) x = NextTag();
    });
    for (auto& x : b) x = NextTag();
    t.join();
    std::vector<std::uint32_t> all(a);
    all.insert(all.end(), b.begin(), b.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_EQ(all.back(), 39999u);
}

TEST(Transport, WriteReadReplyOverwritesWholeBuffer) {
    Peer peer([](Peer& p) {
        CommandBlock cb;
        std::vector<std::uint8_t> data;
        ASSERT_TRUE(p.readRequest(cb, data));
        EXPECT_EQ(cb.direction, kDirBoth);
        ASSERT_EQ(cb.length, 8u);
        std::uint32_t in[2];
        std::memcpy(in, data.data(), 8);
        EXPECT_EQ(in[0], 0x10u);
        EXPECT_EQ(in[1], 0u);
        std::uint32_t out[2] = {0x10, 0x0437077F};
        p.writeAll(out, 8);
        p.writeStatus(cb.tag, 0);
    });
    SocketConnection conn;
    ASSERT_TRUE(conn.adopt(peer.hostFd, true));
    std::uint32_t buf[2] = {0x10, 0};
    ASSERT_TRUE(CmdWriteRead(&conn, 0xC0086903, 0, buf, 8));
    EXPECT_EQ(buf[0], 0x10u);
    EXPECT_EQ(buf[1], 0x0437077Fu);
}

// The data phase arrives one byte at a time, on a blocking and on a
// non-blocking connection: the loops keep reading until it is whole. More
// pieces than the retry budget still succeed, because only calls that moved
// nothing count against it (a slow link is not a stalled camera).
TEST(Transport, DataPhaseInManySmallPieces) {
    for (bool blocking : {true, false}) {
        SCOPED_TRACE(blocking ? "blocking" : "non-blocking");
        constexpr std::uint32_t kLen = 4000;
        Peer peer([&](Peer& p) {
            CommandBlock cb;
            std::vector<std::uint8_t> data;
            ASSERT_TRUE(p.readRequest(cb, data));
            for (std::uint32_t i = 0; i < cb.length; ++i) {
                std::uint8_t b = std::uint8_t(i * 7);
                p.writeAll(&b, 1);
                std::this_thread::sleep_for(std::chrono::microseconds(30));
            }
            p.writeStatus(cb.tag, 0);
        });
        SocketConnection conn;
        ASSERT_TRUE(conn.adopt(peer.hostFd, blocking));
        std::vector<std::uint8_t> buf(kLen);
        ASSERT_TRUE(CmdRead(&conn, 0x80046908, 0, buf.data(), kLen));
        for (std::uint32_t i = 0; i < kLen; ++i) ASSERT_EQ(buf[i], std::uint8_t(i * 7)) << i;
    }
}

TEST(Transport, InactiveConnectionSendsNothing) {
    Messages msgs;
    SocketConnection conn;
    std::uint32_t v = 0;
    EXPECT_FALSE(IsChannelActive(&conn));
    EXPECT_FALSE(IsChannelActive(nullptr));
    EXPECT_FALSE(CmdWrite(&conn, 1, 0, &v, 4));
    EXPECT_FALSE(CmdRead(&conn, 1, 0, &v, 4));
    EXPECT_FALSE(CmdWriteRead(nullptr, 1, 0, &v, 4));
    EXPECT_TRUE(msgs.shown.empty());
}

// A camera that closes the connection in the middle of a frame: the request
// fails at once, the connection is closed and the session is told.
TEST(Transport, PeerClosingMidDataPhaseDropsConnection) {
    for (bool blocking : {true, false}) {
        SCOPED_TRACE(blocking ? "blocking" : "non-blocking");
        Messages msgs;
        Peer peer([](Peer& p) {
            CommandBlock cb;
            std::vector<std::uint8_t> data;
            ASSERT_TRUE(p.readRequest(cb, data));
            std::vector<std::uint8_t> half(cb.length / 2, 0x55);
            p.writeAll(half.data(), half.size());
            p.closeFd();
        });
        SocketConnection conn;
        ASSERT_TRUE(conn.adopt(peer.hostFd, blocking));
        std::string reason;
        int calls = 0;
        conn.setErrorHandler([&](SocketConnection&, const std::string& r) {
            reason = r;
            ++calls;
        });
        std::vector<std::uint8_t> buf(100000);
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_FALSE(CmdRead(&conn, 0x80046908, 0, buf.data(), std::uint32_t(buf.size())));
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
        EXPECT_FALSE(conn.isActive());
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(reason, "the camera closed the connection");
        EXPECT_TRUE(msgs.shown.empty());
    }
}

// A camera that stops answering on the blocking command connection: the
// receive time-out ends the request and the session is marked disconnected.
TEST(Transport, SilentCameraTimesOutOnCommandConnection) {
    Messages msgs;
    Peer peer([](Peer& p) {
        CommandBlock cb;
        std::vector<std::uint8_t> data;
        p.readRequest(cb, data);
        // Never answers; waits until the tool gives up and closes its end.
        std::uint8_t b;
        ::recv(p.fd, &b, 1, 0);
    });
    LinkSession session;
    std::string lostReason;
    session.setOnDisconnected([&](const std::string& r) { lostReason = r; });
    ASSERT_TRUE(session.commandConnection.adopt(peer.hostFd, true, 200));
    session.connected = true;
    std::uint32_t v = 0;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(CmdRead(&session.commandConnection, 0x80040000, 0, &v, 4));
    auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(took, std::chrono::milliseconds(150));
    EXPECT_LT(took, std::chrono::seconds(3));
    EXPECT_FALSE(session.commandConnection.isActive());
    EXPECT_FALSE(session.connected);
    EXPECT_EQ(lostReason, "the camera stopped answering");
}

// On the non-blocking image connection a silent camera exhausts the retry
// budget (about 3 s of 1 ms waits): the request fails without a message and
// the connection stays open, as the budget is meant to behave.
TEST(Transport, SilentCameraExhaustsBudgetOnImageConnection) {
    Messages msgs;
    Peer peer([](Peer& p) {
        CommandBlock cb;
        std::vector<std::uint8_t> data;
        p.readRequest(cb, data);
        std::uint8_t b;
        ::recv(p.fd, &b, 1, 0);
    });
    SocketConnection conn;
    ASSERT_TRUE(conn.adopt(peer.hostFd, false));
    std::uint32_t v = 0;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(CmdRead(&conn, 0x80046907, 0, &v, 4));
    auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(took, std::chrono::milliseconds(2500));
    EXPECT_LT(took, std::chrono::seconds(20));
    EXPECT_TRUE(conn.isActive());
    EXPECT_TRUE(msgs.shown.empty());
    conn.close();
}

// The answer to an abandoned request arrives late: the next request on that
// connection reads a status block with the old tag and fails.
TEST(Transport, LateAnswerFailsNextRequest) {
    Messages msgs;
    Peer peer([](Peer& p) {
        CommandBlock first, second;
        std::vector<std::uint8_t> data;
        ASSERT_TRUE(p.readRequest(first, data));
        ASSERT_TRUE(p.readRequest(second, data));  // the tool gave up on the first
        p.writeStatus(first.tag, 0);
        p.writeStatus(second.tag, 0);
    });
    SocketConnection conn;
    ASSERT_TRUE(conn.adopt(peer.hostFd, false));
    EXPECT_FALSE(CmdWrite(&conn, 1, 0, nullptr, 0));  // budget runs out
    EXPECT_FALSE(CmdWrite(&conn, 2, 0, nullptr, 0));
    ASSERT_EQ(msgs.shown.size(), 1u);
    EXPECT_EQ(msgs.shown[0].text, "CSW signature or tag is not correct");
}

// The GUI closes the image connection while the reading thread waits in a
// request: the request ends at once, quietly, and is not reported as a break.
TEST(Transport, CloseFromAnotherThreadEndsRequest) {
    for (bool blocking : {true, false}) {
        SCOPED_TRACE(blocking ? "blocking" : "non-blocking");
        Peer peer([](Peer& p) {
            CommandBlock cb;
            std::vector<std::uint8_t> data;
            p.readRequest(cb, data);
            std::uint8_t b;
            ::recv(p.fd, &b, 1, 0);  // until the tool's end goes away
        });
        SocketConnection conn;
        ASSERT_TRUE(conn.adopt(peer.hostFd, blocking));
        int breaks = 0;
        conn.setErrorHandler([&](SocketConnection&, const std::string&) { ++breaks; });
        bool ok = true;
        auto t0 = std::chrono::steady_clock::now();
        std::thread reader([&] {
            std::uint32_t v;
            ok = CmdRead(&conn, 0x80046907, 0, &v, 4);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        conn.close();
        reader.join();
        EXPECT_FALSE(ok);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
        EXPECT_EQ(breaks, 0);
        EXPECT_FALSE(conn.isActive());
    }
}

// The shared failure handler may tear the session down from inside the
// failing request without deadlocking.
TEST(Transport, ErrorHandlerMayCloseTheSession) {
    Peer peer([](Peer& p) {
        CommandBlock cb;
        std::vector<std::uint8_t> data;
        p.readRequest(cb, data);
        p.closeFd();
    });
    LinkSession session;
    ASSERT_TRUE(session.imageConnection.adopt(peer.hostFd, false));
    session.connected = true;
    int lost = 0;
    session.setOnDisconnected([&](const std::string&) {
        ++lost;
        session.disconnect();
    });
    std::uint32_t v;
    EXPECT_FALSE(CmdRead(&session.imageConnection, 0x80046907, 0, &v, 4));
    EXPECT_EQ(lost, 1);
    EXPECT_FALSE(session.connected);
}

TEST(Transport, ConnectToClosedPortFailsWithReason) {
    LinkSession session;
    std::string error;
    EXPECT_FALSE(session.connect("127.0.0.1", 1, &error));
    EXPECT_NE(error.find("image connection"), std::string::npos) << error;
    EXPECT_FALSE(session.connected);
    EXPECT_FALSE(session.imageConnection.isActive());
    EXPECT_FALSE(session.commandConnection.isActive());
}
