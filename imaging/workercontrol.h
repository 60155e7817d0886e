#pragma once
// Cooperative control of one frame worker thread: a pause gate the worker
// passes between frames, a termination request that wakes every wait, and
// the synchronised call that runs a step on the main thread while the
// worker waits. No thread is ever frozen at an arbitrary point: a paused
// worker stops at its next gate, outside any device request.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace qv::imaging {

// Queues a job on the main thread's event queue (the application supplies it).
using MainThreadPoster = std::function<void(std::function<void()>)>;

class WorkerControl {
public:
    // Workers are created suspended (paused).
    explicit WorkerControl(MainThreadPoster post);

    // Main thread side.
    void pause();
    void resume();
    void terminate();
    bool paused() const;
    bool terminated() const;
    // The worker waits at its gate (paused) or has finished: it is not inside a
    // device request and will not start one until resumed.
    bool idle() const;
    bool finished() const;

    // Worker side.
    bool gate();                 // waits while paused; false once terminated
    bool sleepMs(int ms);        // false once terminated
    // Runs fn on the main thread and waits for it to complete. Returns false
    // (and fn does not run, unless it had started already) once terminated.
    bool syncCall(std::function<void()> fn);
    void markFinished();

private:
    struct Shared {
        mutable std::mutex m;
        std::condition_variable cv;
        bool paused = true;
        bool terminated = false;
        bool atGate = false;
        bool finished = false;
    };
    std::shared_ptr<Shared> s_;
    MainThreadPoster post_;
};

// What both frame threads offer the main thread: suspend, resume and end
// through their WorkerControl, and joining their thread. The derived class
// starts thread_ in its constructor body (after its own members exist) and
// terminates and joins in its destructor (before they go).
class TWorkerThread {
public:
    void Resume() { ctrl_.resume(); }
    void Suspend() { ctrl_.pause(); }
    void Terminate() { ctrl_.terminate(); }
    bool Terminated() const { return ctrl_.terminated(); }
    bool Suspended() const { return ctrl_.paused(); }
    bool Finished() const { return ctrl_.finished(); }
    bool Idle() const { return ctrl_.idle(); }
    void Join() {
        if (thread_.joinable()) thread_.join();
    }

protected:
    explicit TWorkerThread(MainThreadPoster post) : ctrl_(std::move(post)) {}
    ~TWorkerThread() = default;
    TWorkerThread(const TWorkerThread&) = delete;
    TWorkerThread& operator=(const TWorkerThread&) = delete;

    WorkerControl ctrl_;
    std::thread thread_;
};

}  // namespace qv::imaging
