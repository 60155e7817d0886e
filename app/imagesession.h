#pragma once
// One image session: the frame ring and the two frame threads, from
// OpenImageSession until the next session or the window closes.
//
// States, with what the threads do:
//   None        no threads
//   Opened      both created, waiting at their gates
//   Previewing  both running
//   Paused      both at their gates; the connections stay open
//   Stopped     both at their gates; the window closed the connections
//   Ended       the read thread finished after a failed grab; the process
//               thread has been asked to end
// Opening a session ends the earlier threads first, so they never run again.
// Every call here is made on the main thread; the threads reach it only
// through the poster (their synchronised calls and the end of the session).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "imaging/framebuffer.h"
#include "imaging/imgprocessthread.h"
#include "imaging/imgreadthread.h"

namespace qv::app {

// Lets the window run until pred holds, giveUp holds or timeoutMs pass (a
// negative time-out waits as long as it takes). Returns pred() as last seen.
bool waitFor(const std::function<bool()>& pred, const std::function<bool()>& giveUp = {}, int timeoutMs = -1);
// Lets the window run for about ms milliseconds.
void keepResponsive(int ms);

class TImageSession {
public:
    enum class State { None, Opened, Previewing, Paused, Stopped, Ended };
    // How a frame hand-off ended.
    enum class HandOff { Done, NotRunning, Abandoned, WriteFailed };

    struct Setup {
        int width = 0, height = 0;
        std::size_t slotSize = 0;  // bytes of each ring slot
        std::size_t frameLen = 0;  // bytes each GrabFrame delivers
        int sourceKind = 0;
        int dataFormat = 2;  // 1 or 2: packed YUV 4:2:2; else 24-bit pixels
        imaging::TImgReadThread::GrabFn grab;
        imaging::FrameTarget* target = nullptr;
        imaging::YuvConverters convert;
        imaging::MainThreadPoster post;
        // On the main thread after a failed grab, before the process thread is asked to end.
        std::function<void()> onEnded;
    };

    TImageSession() = default;
    ~TImageSession() { end(); }
    TImageSession(const TImageSession&) = delete;
    TImageSession& operator=(const TImageSession&) = delete;

    // Ends any earlier session, then creates the ring and both threads, suspended.
    void open(Setup setup);
    // Terminates and joins both threads and frees the ring.
    void end();
    // Asks both threads to end without waiting for them (the window is closing).
    void terminate();

    void start();  // "Preview": the read thread, then the process thread
    void pause();  // "Pause Image": the process thread, then the read thread
    void play();   // "Play Image"
    // "Stop": suspends both, then waits up to idleTimeoutMs for both to reach
    // their gates, so no device request is under way when the connections close.
    void stop(int idleTimeoutMs);

    State state() const { return state_; }
    bool exists() const { return readThread_ != nullptr; }
    // Previewing, and both threads still able to deliver a frame.
    bool running() const;
    // A raw capture or a frame save is under way.
    bool busy() const { return busy_; }

    // "Save Raw": the read thread copies the second frame it grabs into dest (frameLen bytes).
    HandOff captureRaw(std::uint8_t* dest);
    // "SaveImage": the next drawn frame is saved as a 24-bit BMP.
    HandOff saveNextFrame(const std::string& fileName);

    void setYuvLevel(int level);
    std::uint32_t frameCount() const { return processThread_ ? processThread_->frameCount() : 0; }
    std::size_t frameLen() const { return readThread_ ? readThread_->frameLen : 0; }
    int width() const { return processThread_ ? processThread_->width() : 0; }
    int height() const { return processThread_ ? processThread_->height() : 0; }
    imaging::TImgReadThread* readThread() const { return readThread_.get(); }
    imaging::TImgProcessThread* processThread() const { return processThread_.get(); }

private:
    void onReadThreadEnd(std::uint64_t generation);
    // Runs a hand-off: request, wait until done or the picture stops, withdraw if not done.
    HandOff handOff(const std::function<void()>& request, const std::function<bool()>& pending,
                    const std::function<void()>& withdraw);

    State state_ = State::None;
    std::uint64_t generation_ = 0;
    bool busy_ = false;
    std::function<void()> onEnded_;
    std::shared_ptr<imaging::FrameRing> ring_;
    std::unique_ptr<imaging::TImgReadThread> readThread_;
    std::unique_ptr<imaging::TImgProcessThread> processThread_;
};

}  // namespace qv::app
