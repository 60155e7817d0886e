#pragma once
// The frame ring between the frame-reading thread (producer) and the
// frame-processing thread (consumer): three slots used strictly in turn.
//
// Lock-free single producer, single consumer. Each slot's state is written by
// one side and read by the other; the writer publishes a state change with
// release ordering and the other side observes it with acquire ordering, so
// the bytes of the buffer travel with the state. writeIndex belongs to the
// producer alone and readIndex to the consumer alone.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace qv::imaging {

struct FrameSlot {
    std::atomic<int> state{0};  // 0 = free (may be written), 1 = filled (may be read)
    std::unique_ptr<std::uint8_t[]> buffer;
};

class FrameRing {
public:
    static constexpr int kSlots = 3;

    FrameRing() = default;
    explicit FrameRing(std::size_t size) { FrameRingInit(size); }
    FrameRing(const FrameRing&) = delete;
    FrameRing& operator=(const FrameRing&) = delete;

    // Not thread-safe: only while neither thread uses the ring.
    void FrameRingInit(std::size_t size);
    void FrameRingFree();

    // Producer side. Returns the slot index or -1 when the next slot is still full.
    int AcquireWriteSlot(std::uint8_t*& buffer);
    void MarkSlotFilled(int i);

    // Consumer side. Returns the slot index or -1 when the next slot is still empty.
    int AcquireReadSlot(std::uint8_t*& buffer);
    void ReleaseSlot(int i);

    std::size_t slotSize() const { return size_; }
    int slotState(int i) const { return slots_[i].state.load(std::memory_order_acquire); }

private:
    std::array<FrameSlot, kSlots> slots_;
    std::size_t size_ = 0;
    int writeIndex_ = 0;  // producer only
    int readIndex_ = 0;   // consumer only
};

}  // namespace qv::imaging
