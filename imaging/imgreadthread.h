#pragma once
// The frame-reading thread of an image session: grabs frames from the
// device into the frame ring, at the pace the processing thread frees slots.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "imaging/framebuffer.h"
#include "imaging/workercontrol.h"

namespace qv::imaging {

class TImgReadThread : public TWorkerThread {
public:
    // Fills buf with one frame of len bytes; returns len, or 0 on failure.
    using GrabFn = std::function<std::size_t(std::uint8_t* buf, std::size_t len)>;

    // Created suspended: the thread runs up to its pause gate and waits there.
    TImgReadThread(std::shared_ptr<FrameRing> ring, GrabFn grab, MainThreadPoster post);
    ~TImgReadThread();  // terminates and joins
    TImgReadThread(const TImgReadThread&) = delete;
    TImgReadThread& operator=(const TImgReadThread&) = delete;

    // Set before the first Resume.
    int sourceKind = 0;
    std::size_t frameLen = 0;
    // Runs on the main thread after a failed grab, just before the thread ends.
    std::function<void()> onSessionEnd;


    // Raw frame hand-off: the second frame grabbed after the request is
    // noticed is copied into dest (frameLen bytes).
    void RequestCapture(std::uint8_t* dest);
    bool CaptureRequested() const { return captureRequested_.load(std::memory_order_acquire) != 0; }
    // Withdraws a request; after it returns the thread never writes to dest.
    void CancelCapture();

    std::uint64_t framesGrabbed() const { return grabbed_.load(std::memory_order_relaxed); }

private:
    void Execute();

    std::shared_ptr<FrameRing> ring_;
    GrabFn grab_;
    std::mutex captureMutex_;
    std::uint8_t* captureDest_ = nullptr;
    std::atomic<int> captureRequested_{0};
    std::atomic<unsigned> captureGen_{0};
    std::atomic<std::uint64_t> grabbed_{0};
};

}  // namespace qv::imaging
