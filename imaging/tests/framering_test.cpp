// The frame ring and the two frame threads, without Qt: the "main thread" is
// the test thread pumping a job queue.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "imaging/framebuffer.h"
#include "imaging/imgprocessthread.h"
#include "imaging/imgreadthread.h"

using namespace qv::imaging;
using namespace std::chrono_literals;

namespace {

// A main-thread job queue the test thread pumps.
struct MainQueue {
    std::mutex m;
    std::deque<std::function<void()>> jobs;
    // The job captures this, so the queue must outlive every worker that posts to it; the fixture
    // declares q before reader and proc for that reason.
    MainThreadPoster poster() {
        return [this](std::function<void()> f) {
            std::lock_guard lk(m);
            jobs.push_back(std::move(f));
        };
    }
    // Runs jobs outside the lock, so workers can keep posting meanwhile; jobs posted during the
    // loop run in the same call. Returns how many ran.
    int pump() {
        int n = 0;
        for (;;) {
            std::function<void()> f;
            {
                std::lock_guard lk(m);
                if (jobs.empty()) return n;
                f = std::move(jobs.front());
                jobs.pop_front();
            }
            f();
            ++n;
        }
    }
    template <class Pred>
    bool pumpUntil(Pred p, std::chrono::milliseconds limit = 10s) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (!p()) {
            if (std::chrono::steady_clock::now() > end) return false;
            if (pump() == 0) std::this_thread::sleep_for(200us);
        }
        return true;
    }
};

// memcpy in host byte order, the same order FakeCamera writes, so a stamp round-trips at any
// alignment.
std::uint32_t readU32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// A camera that stamps a sequence number over the whole frame.
struct FakeCamera {
    // fetch_add gives each grab the next stamp, 0, 1, 2, ...; tests read it to know which stamp
    // the next grab gets.
    std::atomic<std::uint32_t> seq{0};
    std::atomic<bool> fail{false};
    std::size_t operator()(std::uint8_t* buf, std::size_t len) {
        // A zero-length grab; FailedGrabEndsTheSession expects it to end the session.
        if (fail) return 0;
        const std::uint32_t s = seq.fetch_add(1);
        // Only whole 4-byte words are stamped; the fixture's 384-byte frame has no remainder.
        for (std::size_t i = 0; i + 4 <= len; i += 4) std::memcpy(buf + i, &s, 4);
        return len;
    }
};

// Records the sequence numbers drawn, optionally slowly.
struct RecordingTarget : FrameTarget {
    int w, h;
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint32_t> seen;
    std::chrono::microseconds delay{0};
    std::vector<std::string> saved;
    RecordingTarget(int w_, int h_) : w(w_), h(h_), pixels(std::size_t(w_) * h_ * 3) {}
    // Three bytes per pixel: with w = 16, row 2 starts at byte 96.
    std::uint8_t* targetRow(int r) override { return pixels.data() + std::size_t(r) * w * 3; }
    void targetChanged() override {
        // Every byte of the frame must carry the same stamp: no torn frame.
        const std::uint32_t s = readU32(pixels.data());
        // A failing ASSERT returns from this function before the stamp is recorded.
        for (std::size_t i = 0; i + 4 <= pixels.size(); i += 4) ASSERT_EQ(readU32(pixels.data() + i), s);
        seen.push_back(s);
        if (delay.count()) std::this_thread::sleep_for(delay);
    }
    void frameCounted(std::uint32_t) override {}
    bool saveTarget(const std::string& f) override {
        // Records the stamp in pixels at save time, so a test can tell which frame was saved.
        saved.push_back(f + ":" + std::to_string(readU32(pixels.data())));
        return true;
    }
};

}  // namespace

TEST(FrameRing, SlotsGoInTurnAndNeverOverrun) {
    FrameRing ring(16);
    std::uint8_t* b = nullptr;
    EXPECT_EQ(ring.AcquireReadSlot(b), -1);  // empty
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ring.AcquireWriteSlot(b), i);
        b[0] = std::uint8_t(i);
        ring.MarkSlotFilled(i);
    }
    // Three filled slots leave no write slot.
    EXPECT_EQ(ring.AcquireWriteSlot(b), -1);  // full: the writer waits
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(ring.AcquireReadSlot(b), i);
        EXPECT_EQ(b[0], i);
        ring.ReleaseSlot(i);
    }
    EXPECT_EQ(ring.AcquireReadSlot(b), -1);
    // With every slot released, writing starts again at slot 0.
    EXPECT_EQ(ring.AcquireWriteSlot(b), 0);  // wraps to slot 0
    // A slot being filled is not readable yet.
    EXPECT_EQ(ring.AcquireReadSlot(b), -1);
    // Freeing the ring leaves a slot size of zero.
    ring.FrameRingFree();
    EXPECT_EQ(ring.slotSize(), 0u);
}

// Producer and consumer on their own threads; the consumer is slow now and
// then. Every frame arrives once, in order, intact. Also built with
// ThreadSanitizer (imaging_ring_tsan).
TEST(FrameRing, StressNoLossNoReorder) {
    constexpr std::size_t kSize = 4096;
    constexpr std::uint32_t kFrames = 20000;
    FrameRing ring(kSize);
    std::thread producer([&] {
        for (std::uint32_t s = 0; s < kFrames; ++s) {
            std::uint8_t* b = nullptr;
            int i;
            while ((i = ring.AcquireWriteSlot(b)) < 0) std::this_thread::yield();
            for (std::size_t k = 0; k < kSize; k += 4) std::memcpy(b + k, &s, 4);
            ring.MarkSlotFilled(i);
        }
    });
    std::uint32_t expect = 0;
    bool torn = false;
    while (expect < kFrames) {
        std::uint8_t* b = nullptr;
        int i = ring.AcquireReadSlot(b);
        if (i < 0) {
            std::this_thread::yield();
            continue;
        }
        const std::uint32_t s = readU32(b);
        // Stamps come in as 0, 1, 2, ..., so a dropped or repeated frame fails here.
        ASSERT_EQ(s, expect) << "frame lost or reordered";
        // Checks every word of the slot; the result is tested after the producer joins.
        for (std::size_t k = 0; k < kSize; k += 4) torn |= readU32(b + k) != s;
        // The pause lets the producer fill the ring and wait, so the full case is exercised.
        if (s % 1000 == 0) std::this_thread::sleep_for(1ms);  // slow consumer
        ring.ReleaseSlot(i);
        ++expect;
    }
    producer.join();
    EXPECT_FALSE(torn);
}

struct FrameThreads : ::testing::Test {
    static constexpr int W = 16, H = 8;
    MainQueue q;
    FakeCamera cam;
    // Slot size 16 * 8 * 3 = 384 bytes, the same as the reader's frameLen.
    std::shared_ptr<FrameRing> ring = std::make_shared<FrameRing>(std::size_t(W) * H * 3);
    RecordingTarget target{W, H};
    std::unique_ptr<TImgReadThread> reader;
    std::unique_ptr<TImgProcessThread> proc;
    bool sessionEnded = false;

    void SetUp() override {
        // std::ref makes the reader call this cam, whose seq the tests read.
        reader = std::make_unique<TImgReadThread>(ring, std::ref(cam), q.poster());
        reader->frameLen = std::size_t(W) * H * 3;
        // Ending the reader's session also ends the processor, so both threads finish.
        reader->onSessionEnd = [this] {
            sessionEnded = true;
            proc->Terminate();
        };
        // Height comes before width in this constructor.
        proc = std::make_unique<TImgProcessThread>(ring, H, W, &target, YuvConverters{}, q.poster());
        proc->dataFormat = 3;  // 24-bit frames, copied unchanged
    }
    void TearDown() override {
        // Both are told to end before either is joined.
        reader->Terminate();
        proc->Terminate();
        reader->Join();
        proc->Join();
    }
    void start() {
        // The workers start paused; nothing is grabbed until this runs.
        reader->Resume();
        proc->Resume();
    }
};

TEST_F(FrameThreads, SlowDrawingLosesNoFrame) {
    // A 2 ms draw makes the reader run ahead, so frames must wait in the ring.
    target.delay = 2ms;
    start();
    ASSERT_TRUE(q.pumpUntil([&] { return target.seen.size() >= 60; }));
    // Stamp i at position i: every grabbed frame was drawn, none skipped.
    for (std::size_t i = 0; i < target.seen.size(); ++i) ASSERT_EQ(target.seen[i], i);
    EXPECT_EQ(proc->frameCount(), target.seen.size());
}

TEST_F(FrameThreads, CreatedSuspendedAndPauseHoldsTheCount) {
    // Still paused: after 30 ms no job was posted and the camera was never called.
    std::this_thread::sleep_for(30ms);
    q.pump();
    EXPECT_TRUE(target.seen.empty());
    EXPECT_EQ(cam.seq.load(), 0u);
    start();
    ASSERT_TRUE(q.pumpUntil([&] { return target.seen.size() >= 5; }));
    reader->Suspend();
    proc->Suspend();
    // Pumping matters: a worker waiting in a main-thread call has to finish that call before it
    // can reach its gate.
    ASSERT_TRUE(q.pumpUntil([&] { return reader->Idle() && proc->Idle(); }));
    const auto n = target.seen.size();
    const auto grabbed = cam.seq.load();
    // Once both are idle, 50 ms passes with no new grab or draw.
    std::this_thread::sleep_for(50ms);
    q.pump();
    EXPECT_EQ(target.seen.size(), n);
    EXPECT_EQ(cam.seq.load(), grabbed);
    start();
    ASSERT_TRUE(q.pumpUntil([&] { return target.seen.size() >= n + 5; }));
    // After resuming, the stamps still run on from 0 with no gap.
    for (std::size_t i = 0; i < target.seen.size(); ++i) ASSERT_EQ(target.seen[i], i);
}

TEST_F(FrameThreads, RawCaptureTakesTheSecondFrameAfterTheRequest) {
    start();
    ASSERT_TRUE(q.pumpUntil([&] { return target.seen.size() >= 3; }));
    // Hold the reader at its gate so the request is noticed at a known frame.
    reader->Suspend();
    ASSERT_TRUE(q.pumpUntil([&] { return reader->Idle(); }));
    // The stamp of the first grab after the request, taken while the reader is held at its gate.
    const std::uint32_t next = cam.seq.load();
    std::vector<std::uint8_t> dest(reader->frameLen);
    reader->RequestCapture(dest.data());
    reader->Resume();
    ASSERT_TRUE(q.pumpUntil([&] { return !reader->CaptureRequested(); }));
    // The second grab is captured: if next is 7, the copy carries 8. First and last words show it
    // is one whole frame.
    EXPECT_EQ(readU32(dest.data()), next + 1);
    EXPECT_EQ(readU32(dest.data() + dest.size() - 4), next + 1);
}

TEST_F(FrameThreads, SaveGoesToTheNextDrawnFrame) {
    start();
    ASSERT_TRUE(q.pumpUntil([&] { return target.seen.size() >= 2; }));
    const auto drawn = target.seen.back();
    proc->RequestSave("x.bmp");
    ASSERT_TRUE(q.pumpUntil([&] { return !proc->SaveRequested(); }));
    ASSERT_EQ(target.saved.size(), 1u);
    // The saved pixels carry the stamp after the last one seen, i.e. the frame drawn after the
    // request.
    EXPECT_EQ(target.saved[0], "x.bmp:" + std::to_string(drawn + 1));
}

TEST_F(FrameThreads, FailedGrabEndsTheSession) {
    start();
    ASSERT_TRUE(q.pumpUntil([&] { return target.seen.size() >= 2; }));
    cam.fail = true;
    // Zero bytes from the camera end the reader, and onSessionEnd then ends the processor.
    ASSERT_TRUE(q.pumpUntil([&] { return reader->Finished() && proc->Finished(); }));
    EXPECT_TRUE(sessionEnded);
}

// Termination while a worker waits for the main thread: no deadlock, and the
// pending draw never runs afterwards.
TEST_F(FrameThreads, TerminateWhileWaitingForTheMainThread) {
    start();
    // Do not pump: both workers end up waiting for the main thread.
    std::this_thread::sleep_for(30ms);
    reader->Terminate();
    proc->Terminate();
    reader->Join();
    proc->Join();
    // The queued draws run only now, after termination has cancelled them, so nothing is drawn.
    q.pump();
    EXPECT_TRUE(target.seen.empty());
}

TEST_F(FrameThreads, YuvFramesGoThroughTheChosenConversion) {
    // Stops the fixture's workers before they are replaced; gtest calls TearDown again for the new
    // ones.
    TearDown();
    std::atomic<int> limited{0}, full{0};
    YuvConverters conv{[&](const std::uint8_t*, std::uint8_t*, int, int) { ++limited; },
                       [&](const std::uint8_t*, std::uint8_t*, int, int) { ++full; }};
    // Two bytes per pixel, so the 256-byte frame fits a 384-byte slot.
    reader = std::make_unique<TImgReadThread>(ring = std::make_shared<FrameRing>(W * H * 3), std::ref(cam), q.poster());
    reader->frameLen = std::size_t(W) * H * 2;
    // No target: only the converter counters are observed.
    proc = std::make_unique<TImgProcessThread>(ring, H, W, nullptr, conv, q.poster());
    proc->dataFormat = 2;
    start();
    ASSERT_TRUE(q.pumpUntil([&] { return limited >= 3; }));
    // Switches to the second converter; at most the frame in progress still uses the first.
    proc->yuvLevel = 256;
    ASSERT_TRUE(q.pumpUntil([&] { return full >= 3; }));
    const int l = limited;
    std::this_thread::sleep_for(20ms);
    q.pump();
    EXPECT_LE(limited, l + 1);  // at most the frame already under way
}
