#pragma once
// The frame-processing thread of an image session: takes frames out of the
// ring in order, converts them to 24-bit B, G, R pixels and has the main
// thread draw each one (DrawFrame) while it waits.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "imaging/framebuffer.h"
#include "imaging/workercontrol.h"

namespace qv::imaging {

// Packed YUV 4:2:2 (U, Y0, V, Y1) to B, G, R, width * height pixels.
using UyvyConvertFn = std::function<void(const std::uint8_t* uyvy, std::uint8_t* bgr, int width, int height)>;

struct YuvConverters {
    UyvyConvertFn limited;  // yuvLevel 240
    UyvyConvertFn full;     // yuvLevel 256
};

// What DrawFrame works on; implemented by the main window, called on the main thread only.
class FrameTarget {
public:
    virtual ~FrameTarget() = default;
    virtual std::uint8_t* targetRow(int r) = 0;             // row r (top first) of the 24-bit picture
    virtual void targetChanged() = 0;                       // the picture holds a new frame
    virtual void frameCounted(std::uint32_t frameCount) = 0;
    virtual bool saveTarget(const std::string& fileName) = 0;  // 24-bit BMP
};

class TImgProcessThread : public TWorkerThread {
public:
    // Created suspended. dataFormat 1 or 2: packed YUV 4:2:2; anything else: 24-bit copied as is.
    TImgProcessThread(std::shared_ptr<FrameRing> ring, int height, int width, FrameTarget* target,
                      YuvConverters conv, MainThreadPoster post);
    ~TImgProcessThread();  // terminates and joins
    TImgProcessThread(const TImgProcessThread&) = delete;
    TImgProcessThread& operator=(const TImgProcessThread&) = delete;

    int dataFormat = 2;
    std::atomic<int> yuvLevel{240};


    std::uint32_t frameCount() const { return frameCount_.load(std::memory_order_relaxed); }
    int width() const { return width_; }
    int height() const { return height_; }

    // Save-next-frame hand-off (main thread): the next drawn frame goes to fileName.
    void RequestSave(const std::string& fileName);
    bool SaveRequested() const { return saveRequested_; }
    void CancelSave() { saveRequested_ = false; }
    bool lastSaveOk() const { return lastSaveOk_; }

private:
    void Execute();
    void DrawFrame();

    std::shared_ptr<FrameRing> ring_;
    int width_, height_;
    FrameTarget* target_;
    YuvConverters conv_;
    std::vector<std::uint8_t> rgbBuffer_;
    std::atomic<std::uint32_t> frameCount_{0};
    // Touched on the main thread only.
    std::string saveFileName_;
    bool saveRequested_ = false;
    bool lastSaveOk_ = false;
};

}  // namespace qv::imaging
