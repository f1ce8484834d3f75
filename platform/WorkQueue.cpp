// The serial queue is one std::thread over a FIFO; the analysis queue enqueues onto
// a oneTBB arena of its own; the main-thread hand-off posts queued calls to qApp.
#include "platform/WorkQueue.h"

// oneTBB before Qt: Qt's `emit` macro breaks TBB's headers.
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/task_arena.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace orbelle::platform {

namespace {

// Dispatch queues have a quality of service; a plain thread has none to set, so
// both queues run at the default scheduling priority.

class SerialQueue final : public WorkQueue {
public:
    SerialQueue() : WorkQueue("serial"), worker_([this] { run(); }) {}

    ~SerialQueue() override {
        std::deque<Work> dropped;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            dropped.swap(items_);
        }
        ready_.notify_all();
        worker_.join();
    }

    void async(Work work) override {
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                return;
            items_.push_back(std::move(work));
        }
        ready_.notify_one();
    }

private:
    void run() {
        pthread_setname_np(pthread_self(), label().c_str());
        for (;;) {
            Work work;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return stopping_ || !items_.empty(); });
                if (stopping_)
                    return;
                work = std::move(items_.front());
                items_.pop_front();
            }
            work();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Work> items_;
    bool stopping_ = false;
    std::thread worker_;  // last: starts once the members above exist
};

class AnalysisQueue final : public WorkQueue {
public:
    // No slot is reserved for an outside thread: enqueue() never joins the arena,
    // so submitting from the main thread never waits for a running analysis. The
    // slots are oneTBB's workers, one fewer than the cores.
    AnalysisQueue()
        : WorkQueue("analysis"), arena_(std::max(1, tbb::info::default_concurrency() - 1), 0) {}

    ~AnalysisQueue() override {
        stopping_ = true;
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return inFlight_ == 0; });
    }

    void async(Work work) override {
        {
            std::lock_guard lock(mutex_);
            ++inFlight_;
        }
        arena_.enqueue([this, work = std::move(work)] {
            if (!stopping_)
                work();
            std::lock_guard lock(mutex_);
            if (--inFlight_ == 0)
                idle_.notify_all();
        });
    }

private:
    tbb::task_arena arena_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable idle_;
    std::int64_t inFlight_ = 0;
};

// Whether an application object is alive to receive hand-offs. Set when one is
// constructed, cleared from its destructor (post routines run before qApp is reset),
// both under the mutex that every post holds, so no post reaches a dying application.
struct Handoff {
    std::mutex mutex;
    bool live = false;
};

Handoff& handoff() {
    static Handoff* h = new Handoff;  // never destroyed: posts may come late in exit
    return *h;
}

void applicationGone() {
    std::lock_guard lock(handoff().mutex);
    handoff().live = false;
}

void applicationStarted() {
    std::lock_guard lock(handoff().mutex);
    handoff().live = true;
    qAddPostRoutine(applicationGone);
}

}  // namespace

}  // namespace orbelle::platform

static void orbelleWorkQueueStartup() { orbelle::platform::applicationStarted(); }
Q_COREAPP_STARTUP_FUNCTION(orbelleWorkQueueStartup)

namespace orbelle::platform {

WorkQueue& serialQueue() {
    static SerialQueue queue;
    return queue;
}

WorkQueue& analysisQueue() {
    static AnalysisQueue queue;
    return queue;
}

void runOnMain(std::function<void()> work) {
    std::lock_guard lock(handoff().mutex);
    QCoreApplication* app = QCoreApplication::instance();
    if (!handoff().live || !app)
        return;
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

}  // namespace orbelle::platform
