// The two work queues and the main-thread hand-off: order, concurrency, labels,
// and which thread runs what.
#include "platform/WorkQueue.h"

#include "tests/support/EventLoop.h"

// oneTBB before Qt: Qt's `emit` macro breaks TBB's headers.
#include <oneapi/tbb/info.h>

#include <QCoreApplication>

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace orbelle::platform {
namespace {

using test::runEventsUntil;

// The hand-offs need an application object; it lives until the process ends.
class CoreAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Qt allows one application object per process, so an existing one is kept.
        if (!QCoreApplication::instance())
            new QCoreApplication(argc_, args_);
    }

private:
    // QCoreApplication keeps using the argument array after construction, hence static storage,
    // and it takes char**, hence no const.
    static inline char name_[] = "platform_work_queue_tests";
    static inline char* args_[] = {name_, nullptr};
    int argc_ = 1;
};

// Initialising this variable registers the environment before main() starts the tests; googletest
// then owns the object.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new CoreAppEnvironment);

TEST(WorkQueue, QueuesAreProcessWideAndLabelled) {
    // Whichever thread submits, serial items run on one and the same worker.
    std::mutex mutex;
    std::set<std::thread::id> workers;
    std::atomic<int> done{0};
    const auto submit = [&] {
        for (int i = 0; i < 5; ++i)
            serialQueue().async([&] {
                {
                    std::lock_guard lock(mutex);
                    workers.insert(std::this_thread::get_id());
                }
                // Counted last, after the lock is released: once the main thread sees 15 (three
                // submitters with five items each), no item will touch workers again, and it can
                // be read without the lock.
                done++;
            });
    };
    submit();
    std::thread a(submit), b(submit);
    a.join();
    b.join();
    ASSERT_TRUE(runEventsUntil([&] { return done == 15; }));
    EXPECT_EQ(workers.size(), 1u);
    EXPECT_EQ(workers.count(std::this_thread::get_id()), 0u);

    EXPECT_EQ(serialQueue().label(), "serial");
    EXPECT_EQ(analysisQueue().label(), "analysis");
}

TEST(WorkQueue, SerialQueueRunsOneItemAtATimeInSubmissionOrder) {
    constexpr int count = 40;
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<int> overlap{0};
    std::atomic<int> done{0};
    std::atomic<bool> offMain{true};
    std::string threadName;
    const auto mainThread = std::this_thread::get_id();
    // Only i is copied. Everything else is a reference to this frame, so the test must wait for
    // all items before it returns.
    for (int i = 0; i < count; ++i)
        serialQueue().async([&, i] {
            // fetch_add returns the count before the increment, so anything but 0 means another
            // item is still between here and running--.
            if (running.fetch_add(1) != 0)
                overlap++;
            if (std::this_thread::get_id() == mainThread)
                offMain = false;
            // Stretches each item so that a queue running two at once would very likely be caught
            // overlapping.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            {
                // A correct serial queue would not need this lock; it keeps the vector and string
                // intact if items do overlap, so the test fails by its checks.
                std::lock_guard lock(mutex);
                order.push_back(i);
                char name[32] = {};
                pthread_getname_np(pthread_self(), name, sizeof name);
                threadName = name;
            }
            running--;
            done++;
        });
    ASSERT_TRUE(runEventsUntil([&] { return done == count; }));
    EXPECT_EQ(overlap, 0);
    EXPECT_TRUE(offMain);
    EXPECT_EQ(threadName, "serial");
    std::vector<int> expected(count);
    for (int i = 0; i < count; ++i)
        expected[i] = i;
    EXPECT_EQ(order, expected);
}

TEST(WorkQueue, AnalysisQueueRunsItemsAtTheSameTime) {
    // Two items that each wait for the other to start can only both finish when
    // they run concurrently.
    if (tbb::info::default_concurrency() < 3)
        GTEST_SKIP() << "one oneTBB worker: analyses run one after another";
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    std::atomic<int> metPartner{0};
    std::atomic<int> done{0};
    for (int i = 0; i < 2; ++i)
        analysisQueue().async([&] {
            std::unique_lock lock(mutex);
            ++started;
            changed.notify_all();
            // Waiting releases the mutex, which lets the partner get in and raise started to 2. On
            // a queue that runs one at a time, the first item gives up after ten seconds and
            // metPartner ends at 1, so the test fails instead of hanging.
            if (changed.wait_for(lock, std::chrono::seconds(10), [&] { return started == 2; }))
                metPartner++;
            done++;
        });
    ASSERT_TRUE(runEventsUntil([&] { return done == 2; }));
    EXPECT_EQ(metPartner, 2);
}

TEST(WorkQueue, HandOffsRunOnTheMainThreadInPostingOrder) {
    const auto mainThread = std::this_thread::get_id();
    std::vector<int> order;
    std::atomic<bool> onMain{true};
    std::atomic<bool> posted{false};
    serialQueue().async([&] {
        for (int i = 0; i < 100; ++i)
            runOnMain([&, i] {
                if (std::this_thread::get_id() != mainThread)
                    onMain = false;
                // No lock is needed, because the hand-offs and the condition that reads the size
                // both run on the main thread.
                order.push_back(i);
            });
        posted = true;
    });
    // Waiting for posted as well ensures that the serial item has finished its loop over these
    // locals.
    ASSERT_TRUE(runEventsUntil([&] { return posted && order.size() == 100; }));
    EXPECT_TRUE(onMain);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(order[i], i);
}

TEST(WorkQueue, HandOffFromTheMainThreadRunsOnALaterTurn) {
    bool ran = false;
    runOnMain([&] { ran = true; });
    // A runOnMain that called straight through when already on the main thread would have set ran
    // by now.
    EXPECT_FALSE(ran);
    ASSERT_TRUE(runEventsUntil([&] { return ran; }));
}

}  // namespace
}  // namespace orbelle::platform
