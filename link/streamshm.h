#pragma once
// The shared memory between the tool and its stream player: a named POSIX
// section holding a 16-byte header and then one frame of 24-bit pixels.
//
//   offset 0   u8   started: the player sets it once it runs and the header
//                   already holds the frame size
//   offset 1   u8   frame ready: the player sets it after writing a whole
//                   frame; the tool clears it after copying the frame out
//   offset 2   2 bytes not used
//   offset 4   i32  frame width in pixels
//   offset 8   i32  frame height in pixels
//   offset 12  4 bytes not used
//   offset 16  the frame: B, G, R bytes, rows top first, no padding
//
// The two flag bytes are the whole protocol. The player writes a frame only
// while "ready" is clear and publishes it with a release store of "ready";
// the tool copies only after an acquire load saw it set. So neither side ever
// reads bytes the other is still writing.
//
// Width and height come from another process: a reader checks them against
// the section (StreamFrameFits) before it trusts them with a copy.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace qv {

inline constexpr std::size_t kStreamHeaderBytes = 16;
inline constexpr std::size_t kStreamStartedOffset = 0;
inline constexpr std::size_t kStreamReadyOffset = 1;
inline constexpr std::size_t kStreamWidthOffset = 4;
inline constexpr std::size_t kStreamHeightOffset = 8;
inline constexpr int kStreamBytesPerPixel = 3;
// The name the image session gives the section.
inline constexpr const char* kStreamMapName = "QV_ISP_TOOL";
// The largest section either side accepts (a 8192 x 8192 frame and then some).
inline constexpr std::uint64_t kStreamMaxMapBytes = 256ull << 20;

// The header's flags, read and written as atomic bytes.
inline std::atomic_ref<std::uint8_t> StreamFlag(std::uint8_t* base, std::size_t offset) {
    return std::atomic_ref<std::uint8_t>(base[offset]);
}
inline bool StreamStarted(std::uint8_t* base) {
    return StreamFlag(base, kStreamStartedOffset).load(std::memory_order_acquire) != 0;
}
inline bool StreamFrameReady(std::uint8_t* base) {
    return StreamFlag(base, kStreamReadyOffset).load(std::memory_order_acquire) != 0;
}
inline void SetStreamFlag(std::uint8_t* base, std::size_t offset, bool on) {
    StreamFlag(base, offset).store(on ? 1 : 0, std::memory_order_release);
}

inline void ReadStreamSize(const std::uint8_t* base, std::int32_t& width, std::int32_t& height) {
    std::memcpy(&width, base + kStreamWidthOffset, 4);
    std::memcpy(&height, base + kStreamHeightOffset, 4);
}
inline void WriteStreamSize(std::uint8_t* base, std::int32_t width, std::int32_t height) {
    std::memcpy(base + kStreamWidthOffset, &width, 4);
    std::memcpy(base + kStreamHeightOffset, &height, 4);
}

// Width and height are positive and a frame of that size fits dataBytes.
bool StreamFrameFits(std::int64_t width, std::int64_t height, std::uint64_t dataBytes);

// A section name is 1..200 characters of letters, digits, '_', '-' and '.'
// (not "." or ".."): it becomes "/<name>" and names nothing else.
bool ValidStreamMapName(const std::string& name);

// One mapping of a named section. Closing unmaps; only Unlink removes the name.
class SharedSection {
public:
    SharedSection() = default;
    ~SharedSection() { Close(); }
    SharedSection(const SharedSection&) = delete;
    SharedSection& operator=(const SharedSection&) = delete;

    // The tool's side: creates the section, or opens the one of that name if
    // it exists already (it must belong to this user), sizes it to `size`
    // bytes, clears the header and maps all of it.
    bool Create(const std::string& name, std::uint64_t size, std::string& error);
    // The player's side: opens an existing section of at least `size` bytes
    // and maps the first `size`.
    bool Open(const std::string& name, std::uint64_t size, std::string& error);
    void Close();
    static void Unlink(const std::string& name);

    bool mapped() const { return view_ != nullptr; }
    std::uint8_t* view() const { return view_; }
    std::uint8_t* data() const { return view_ + kStreamHeaderBytes; }
    std::uint64_t size() const { return size_; }
    std::uint64_t dataBytes() const { return size_ - kStreamHeaderBytes; }
    int fd() const { return fd_; }

private:
    bool Map(std::uint64_t size, std::string& error);

    int fd_ = -1;
    std::uint8_t* view_ = nullptr;
    std::uint64_t size_ = 0;
};

// The player holds a write lock on the section's first byte while it runs, so
// a later tool can find a player an earlier one left behind.
bool LockStreamSection(int fd);
// The process holding that lock, or 0.
int StreamSectionHolder(int fd);

}  // namespace qv
