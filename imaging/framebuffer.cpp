/*
 * Keeps the three slots of the ring: a slot's state goes from 0 to 1 on the producer side
 * (AcquireWriteSlot, then MarkSlotFilled) and back to 0 on the consumer side (AcquireReadSlot,
 * then ReleaseSlot), and each side moves only its own index. FrameRingInit and FrameRingFree reset
 * every slot and both indices.
 */
#include "imaging/framebuffer.h"

namespace qv::imaging {

void FrameRing::FrameRingInit(std::size_t size) {
    for (auto& s : slots_) {
        s.state.store(0, std::memory_order_relaxed);
        s.buffer = std::make_unique<std::uint8_t[]>(size);
    }
    size_ = size;
    writeIndex_ = 0;
    readIndex_ = 0;
}

void FrameRing::FrameRingFree() {
    for (auto& s : slots_) {
        s.state.store(0, std::memory_order_relaxed);
        s.buffer.reset();
    }
    size_ = 0;
    writeIndex_ = 0;
    readIndex_ = 0;
}

int FrameRing::AcquireWriteSlot(std::uint8_t*& buffer) {
    const int i = writeIndex_;
    // A -1 leaves writeIndex_ where it is, so the caller retries the same slot and slots are taken
    // strictly in turn, 0, 1, 2, 0.
    if (slots_[i].state.load(std::memory_order_acquire) != 0) return -1;
    buffer = slots_[i].buffer.get();
    writeIndex_ = (i + 1) % kSlots;
    return i;
}

void FrameRing::MarkSlotFilled(int i) {
    if (i < 0 || i >= kSlots) return;
    slots_[i].state.store(1, std::memory_order_release);
}

int FrameRing::AcquireReadSlot(std::uint8_t*& buffer) {
    const int i = readIndex_;
    if (slots_[i].state.load(std::memory_order_acquire) != 1) return -1;
    readIndex_ = (i + 1) % kSlots;
    buffer = slots_[i].buffer.get();
    return i;
}

void FrameRing::ReleaseSlot(int i) {
    if (i < 0 || i >= kSlots) return;
    slots_[i].state.store(0, std::memory_order_release);
}

}  // namespace qv::imaging
