/*
 * Runs the consumer side of the frame ring on its own thread: Execute waits for the next filled
 * slot, converts or copies it into rgbBuffer_, frees the slot and has the main thread run
 * DrawFrame through syncCall. DrawFrame copies that buffer row by row into the FrameTarget, counts
 * the frame and serves a save asked for with RequestSave.
 */
#include "imaging/imgprocessthread.h"

#include <cstring>
#include <utility>

namespace qv::imaging {

TImgProcessThread::TImgProcessThread(std::shared_ptr<FrameRing> ring, int height, int width,
                                     FrameTarget* target, YuvConverters conv, MainThreadPoster post)
    : TWorkerThread(std::move(post)), ring_(std::move(ring)), width_(width), height_(height), target_(target),
      conv_(std::move(conv)) {
    thread_ = std::thread([this] { Execute(); });
}

TImgProcessThread::~TImgProcessThread() {
    Terminate();
    Join();
}

void TImgProcessThread::RequestSave(const std::string& fileName) {
    saveFileName_ = fileName;
    saveRequested_ = true;
}

void TImgProcessThread::Execute() {
    const std::size_t bytes = std::size_t(width_) * std::size_t(height_) * 3;
    rgbBuffer_.assign(bytes, 0);
    while (ctrl_.gate()) {
        std::uint8_t* slotBuf = nullptr;
        int slot;
        bool stop = false;
        // Polls every 1 ms; termination or a failed sleep ends the thread without drawing.
        while ((slot = ring_->AcquireReadSlot(slotBuf)) < 0) {
            if (!ctrl_.gate() || !ctrl_.sleepMs(1)) {
                stop = true;
                break;
            }
        }
        if (stop) break;
        if (dataFormat == 1 || dataFormat == 2) {
            // Any yuvLevel other than 240 picks the full-range converter; with no converter set,
            // rgbBuffer_ keeps the previous frame.
            const auto& fn = yuvLevel.load(std::memory_order_relaxed) == 240 ? conv_.limited : conv_.full;
            if (fn) fn(slotBuf, rgbBuffer_.data(), width_, height_);
        } else {
            std::memcpy(rgbBuffer_.data(), slotBuf, bytes);
        }
        if (ctrl_.terminated()) break;
        // Free the slot before drawing so the reader can grab the next frame meanwhile.
        ring_->ReleaseSlot(slot);
        if (!ctrl_.syncCall([this] { DrawFrame(); })) break;
    }
    ctrl_.markFinished();
}

void TImgProcessThread::DrawFrame() {
    if (!target_) return;
    const std::size_t rowBytes = std::size_t(width_) * 3;
    for (int r = 0; r < height_; ++r) {
        // Termination is checked on rows 0, 64, 128 and so on, so a large frame can be abandoned
        // part-way and is then neither counted nor saved.
        if ((r & 63) == 0 && ctrl_.terminated()) return;
        std::uint8_t* dst = target_->targetRow(r);
        if (!dst) return;
        std::memcpy(dst, rgbBuffer_.data() + std::size_t(r) * rowBytes, rowBytes);
    }
    target_->targetChanged();
    const std::uint32_t c = frameCount_.fetch_add(1, std::memory_order_relaxed) + 1;
    target_->frameCounted(c);
    if (saveRequested_) {
        lastSaveOk_ = target_->saveTarget(saveFileName_);
        saveRequested_ = false;
    }
}

}  // namespace qv::imaging
