/*
 * Implements the pause gate, interruptible sleep and main-thread call of one worker, with all
 * state in a single Shared block behind one mutex and condition variable. The main thread flips
 * paused or terminated and notifies. The worker calls gate between frames, sleepMs for timed
 * waits, syncCall to run a step through the poster while it waits, and markFinished on exit. Every
 * worker-side wait also ends when terminated is set, so terminate always releases a waiting
 * worker.
 */
#include "imaging/workercontrol.h"

#include <chrono>
#include <utility>

namespace qv::imaging {

WorkerControl::WorkerControl(MainThreadPoster post)
    : s_(std::make_shared<Shared>()), post_(std::move(post)) {}

// No notify: a running worker only sees the flag at its next gate.
void WorkerControl::pause() {
    std::lock_guard lk(s_->m);
    s_->paused = true;
}

void WorkerControl::resume() {
    {
        std::lock_guard lk(s_->m);
        s_->paused = false;
    }
    s_->cv.notify_all();
}

void WorkerControl::terminate() {
    {
        std::lock_guard lk(s_->m);
        s_->terminated = true;
    }
    s_->cv.notify_all();
}

bool WorkerControl::paused() const {
    std::lock_guard lk(s_->m);
    return s_->paused;
}

bool WorkerControl::terminated() const {
    std::lock_guard lk(s_->m);
    return s_->terminated;
}

bool WorkerControl::idle() const {
    std::lock_guard lk(s_->m);
    return s_->atGate || s_->finished;
}

bool WorkerControl::finished() const {
    std::lock_guard lk(s_->m);
    return s_->finished;
}

bool WorkerControl::gate() {
    std::unique_lock lk(s_->m);
    if (s_->paused && !s_->terminated) {
        // atGate is what idle reports, so it is set before the wait and cleared after.
        s_->atGate = true;
        s_->cv.notify_all();
        s_->cv.wait(lk, [&] { return !s_->paused || s_->terminated; });
        s_->atGate = false;
    }
    return !s_->terminated;
}

bool WorkerControl::sleepMs(int ms) {
    std::unique_lock lk(s_->m);
    s_->cv.wait_for(lk, std::chrono::milliseconds(ms), [&] { return s_->terminated; });
    return !s_->terminated;
}

namespace {
struct CallState {
    bool done = false;
    bool cancelled = false;
};
}  // namespace

bool WorkerControl::syncCall(std::function<void()> fn) {
    // The job holds its own copies of shared and call, so it can still run after this control is
    // gone, and a late job only touches its own CallState.
    auto call = std::make_shared<CallState>();
    auto shared = s_;
    {
        std::lock_guard lk(shared->m);
        if (shared->terminated) return false;
    }
    post_([shared, call, fn = std::move(fn)] {
        {
            std::lock_guard lk(shared->m);
            if (call->cancelled) return;
        }
        if (fn) fn();
        {
            std::lock_guard lk(shared->m);
            call->done = true;
        }
        shared->cv.notify_all();
    });
    std::unique_lock lk(shared->m);
    shared->cv.wait(lk, [&] { return call->done || shared->terminated; });
    // Set under the lock, so a job that has not started returns without running fn; one already
    // inside fn finishes, but false is returned.
    if (!call->done) call->cancelled = true;
    return call->done;
}

void WorkerControl::markFinished() {
    {
        std::lock_guard lk(s_->m);
        s_->finished = true;
    }
    s_->cv.notify_all();
}

}  // namespace qv::imaging
