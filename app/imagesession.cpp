/*
 * Runs one image session's lifetime: open builds a shared frame ring plus a read thread and a
 * process thread, start, pause, play and stop gate those threads, and end tears them down. A
 * generation counter, raised on open and on end, lets late callbacks and pending waits tell that
 * their session is gone. waitFor keeps the Qt event loop turning during every wait, so frame
 * hand-offs and stop can wait on the main thread without freezing the window.
 */
#include "app/imagesession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <thread>

namespace qv::app {

// pred is checked before giveUp and the clock, so a pred that already holds returns true even with
// a time-out of 0. Each round processes events for up to 5 ms, then sleeps 1 ms.
bool waitFor(const std::function<bool()>& pred, const std::function<bool()>& giveUp, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    for (;;) {
        if (pred()) return true;
        if ((giveUp && giveUp()) || (timeoutMs >= 0 && t.elapsed() >= timeoutMs)) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// pred never holds, so this always runs the full time and returns false.
void keepResponsive(int ms) { waitFor([] { return false; }, {}, ms); }

void TImageSession::open(Setup s) {
    end();
    // The new value differs from any generation captured by the earlier session's callbacks and
    // waits.
    const std::uint64_t gen = ++generation_;
    ring_ = std::make_shared<imaging::FrameRing>(s.slotSize);
    readThread_ = std::make_unique<imaging::TImgReadThread>(ring_, std::move(s.grab), s.post);
    processThread_ = std::make_unique<imaging::TImgProcessThread>(ring_, s.height, s.width, s.target,
                                                                  std::move(s.convert), s.post);
    readThread_->sourceKind = s.sourceKind;
    readThread_->frameLen = s.frameLen;
    // The callback carries gen, so a read thread from a replaced session cannot mark this one as
    // ended.
    readThread_->onSessionEnd = [this, gen] { onReadThreadEnd(gen); };
    processThread_->dataFormat = s.dataFormat;
    processThread_->yuvLevel = 240;  // a new session converts at 240 levels
    onEnded_ = std::move(s.onEnded);
    state_ = State::Opened;
}

void TImageSession::end() {
    // The check returns when neither thread exists; past it, both are dereferenced, since open
    // always creates them together.
    if (!readThread_ && !processThread_) return;
    ++generation_;  // a wait on this session gives up
    // Pending capture and save requests are withdrawn, and both threads are asked to stop before
    // either is joined, so neither join waits on a thread that was never told to end.
    readThread_->CancelCapture();
    readThread_->Terminate();
    processThread_->CancelSave();
    processThread_->Terminate();
    readThread_->Join();
    processThread_->Join();
    readThread_.reset();
    processThread_.reset();
    // The ring is freed last, after both threads that share it have been joined.
    ring_.reset();
    state_ = State::None;
}

void TImageSession::terminate() {
    if (readThread_ && !readThread_->Terminated()) readThread_->Terminate();
    if (processThread_ && !processThread_->Terminated()) processThread_->Terminate();
}

void TImageSession::start() {
    if (!exists()) return;
    readThread_->Resume();
    processThread_->Resume();
    state_ = State::Previewing;
}

void TImageSession::pause() {
    if (!exists()) return;
    processThread_->Suspend();
    readThread_->Suspend();
    // Only Previewing becomes Paused; in Opened, Stopped or Ended the threads are still suspended
    // but the state is left as it is.
    if (state_ == State::Previewing) state_ = State::Paused;
}

void TImageSession::play() {
    if (!exists()) return;
    processThread_->Resume();
    readThread_->Resume();
    if (state_ == State::Paused) state_ = State::Previewing;
}

void TImageSession::stop(int idleTimeoutMs) {
    if (!exists()) return;
    readThread_->Suspend();
    processThread_->Suspend();
    // Ended stays Ended. The wait gives up if a new session is opened during its event processing.
    if (state_ != State::Ended) state_ = State::Stopped;
    const std::uint64_t gen = generation_;
    waitFor([this] { return !readThread_ || (readThread_->Idle() && processThread_->Idle()); },
            [this, gen] { return gen != generation_; }, idleTimeoutMs);
}

bool TImageSession::running() const {
    return state_ == State::Previewing && readThread_ && !readThread_->Suspended() && !readThread_->Terminated() &&
           !readThread_->Finished() && !processThread_->Suspended() && !processThread_->Terminated() &&
           !processThread_->Finished();
}

void TImageSession::onReadThreadEnd(std::uint64_t generation) {
    // A stale generation means the session was ended or replaced, so its report is dropped.
    if (generation != generation_) return;
    state_ = State::Ended;
    if (onEnded_) onEnded_();
    if (processThread_) processThread_->Terminate();
}

TImageSession::HandOff TImageSession::handOff(const std::function<void()>& request,
                                              const std::function<bool()>& pending,
                                              const std::function<void()>& withdraw) {
    if (!running()) return HandOff::NotRunning;
    const std::uint64_t gen = generation_;
    busy_ = true;
    request();
    // The window keeps running meanwhile; a new session or a stop ends the wait.
    const bool done = waitFor([&] { return gen == generation_ && !pending(); },
                              [&] { return gen != generation_ || !running(); });
    // The withdraw lambdas reach through readThread_ and processThread_, which after a new session
    // would be the new threads, so withdrawal happens only while the same session is current.
    if (!done && gen == generation_) withdraw();
    busy_ = false;
    return done ? HandOff::Done : HandOff::Abandoned;
}

TImageSession::HandOff TImageSession::captureRaw(std::uint8_t* dest) {
    return handOff([&] { readThread_->RequestCapture(dest); }, [&] { return readThread_->CaptureRequested(); },
                   [&] { readThread_->CancelCapture(); });
}

TImageSession::HandOff TImageSession::saveNextFrame(const std::string& fileName) {
    const HandOff h = handOff([&] { processThread_->RequestSave(fileName); },
                              [&] { return processThread_->SaveRequested(); },
                              [&] { processThread_->CancelSave(); });
    // A save that completed still counts as failed when the process thread reports its write did
    // not succeed.
    if (h == HandOff::Done && !processThread_->lastSaveOk()) return HandOff::WriteFailed;
    return h;
}

void TImageSession::setYuvLevel(int level) {
    if (processThread_) processThread_->yuvLevel = level;
}

}  // namespace qv::app
