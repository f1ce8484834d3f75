// The two process-wide work queues (a serial one for file loads, a concurrent one
// for map analyses) and the hand-off that brings results back to the main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace orbelle::platform {

// A queue of work items that run off the main thread. Items never touch window
// state themselves: they compute, then hand their results to runOnMain().
class WorkQueue {
public:
    using Work = std::function<void()>;

    virtual ~WorkQueue() = default;
    // Submits `work` and returns at once. Callable from any thread.
    virtual void async(Work work) = 0;
    const std::string& label() const { return label_; }

protected:
    explicit WorkQueue(std::string label) : label_(std::move(label)) {}

private:
    std::string label_;
};

// One worker thread; items run one at a time, in submission order. Label "serial".
WorkQueue& serialQueue();
// Items run concurrently on oneTBB worker threads. Label "analysis".
WorkQueue& analysisQueue();

// Both queues are made on first use and live for the process. When the process
// ends, items that have not started are dropped and running ones are waited for.

// Runs `work` on the main thread on a later turn of its event loop. Hand-offs run
// in the order they were posted (from any one thread; across threads, in the order
// the posts happened). Callable from any thread, the main thread included. Work
// posted when there is no application object, or after it is gone, is dropped.
void runOnMain(std::function<void()> work);

}  // namespace orbelle::platform
