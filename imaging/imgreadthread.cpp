/*
 * Runs the producer side of the frame ring. Each turn takes the next free slot, waiting 10 ms at a
 * time while the ring is full, then grabs one frame into it and serves a pending raw capture. It
 * then waits for an empty syncCall on the main thread and only after that marks the slot filled. A
 * failed grab ends the loop and, unless the thread was terminated, runs onSessionEnd on the main
 * thread.
 */
#include "imaging/imgreadthread.h"

#include <cstring>
#include <utility>

namespace qv::imaging {

TImgReadThread::TImgReadThread(std::shared_ptr<FrameRing> ring, GrabFn grab, MainThreadPoster post)
    : TWorkerThread(std::move(post)), ring_(std::move(ring)), grab_(std::move(grab)) {
    thread_ = std::thread([this] { Execute(); });
}

TImgReadThread::~TImgReadThread() {
    Terminate();
    Join();
}

void TImgReadThread::RequestCapture(std::uint8_t* dest) {
    std::lock_guard lk(captureMutex_);
    captureDest_ = dest;
    // A new generation makes Execute restart its count even while an earlier request is still
    // pending.
    captureGen_.fetch_add(1, std::memory_order_relaxed);
    captureRequested_.store(1, std::memory_order_release);
}

void TImgReadThread::CancelCapture() {
    std::lock_guard lk(captureMutex_);
    captureDest_ = nullptr;
    captureRequested_.store(0, std::memory_order_release);
}

void TImgReadThread::Execute() {
    bool pending = false;
    int k = 0;
    unsigned pendingGen = 0;
    bool grabFailed = false;
    while (ctrl_.gate()) {
        std::uint8_t* buf = nullptr;
        int slot;
        bool stop = false;
        // A full ring: wait for the processing thread, never drop a frame.
        while ((slot = ring_->AcquireWriteSlot(buf)) < 0) {
            if (!ctrl_.gate() || !ctrl_.sleepMs(10)) {
                stop = true;
                break;
            }
        }
        if (stop) break;
        if (captureRequested_.load(std::memory_order_acquire)) {
            const unsigned gen = captureGen_.load(std::memory_order_relaxed);
            if (!pending || gen != pendingGen) {
                pending = true;
                k = 0;
                pendingGen = gen;
            }
        } else {
            pending = false;
        }
        // Only a return of 0 counts as a failure.
        if (grab_(buf, frameLen) == 0) {
            grabFailed = true;
            break;
        }
        grabbed_.fetch_add(1, std::memory_order_relaxed);
        if (pending) {
            // The frame grabbed in the turn the request is noticed finds k at 0 and raises it to
            // 1; the next turn's frame is the one copied.
            if (k == 1) {
                std::lock_guard lk(captureMutex_);
                // Checked again under the mutex because CancelCapture may have run since the
                // request was sampled.
                if (captureDest_ && captureRequested_.load(std::memory_order_relaxed)) {
                    std::memcpy(captureDest_, buf, frameLen);
                    captureDest_ = nullptr;
                    captureRequested_.store(0, std::memory_order_release);
                }
                pending = false;
            } else {
                ++k;
            }
        }
        // Let the main thread serve its queue before the frame is offered,
        // so acquisition never runs ahead of the window.
        if (!ctrl_.syncCall({})) break;
        ring_->MarkSlotFilled(slot);
    }
    if (grabFailed && !ctrl_.terminated() && onSessionEnd) ctrl_.syncCall(onSessionEnd);
    ctrl_.markFinished();
}

}  // namespace qv::imaging
