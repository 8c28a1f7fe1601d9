// parallel_for: every item once on at most the threads asked for, the first
// failure stops the handing out and reaches the caller, a stop leaves the
// rest unstarted; `on_done` runs on the calling thread.
#include "core/parallel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "core/error.hpp"

namespace vellora {
namespace {

using namespace std::chrono_literals;

// Blocks until `stop` is requested; false when 30 s pass first (a hang
// guard, not a timing check).
bool wait_for_stop(std::stop_token stop) {
    std::mutex mutex;
    // The _any variant is the one whose waits take a stop token, so a stop wakes it without a
    // notify.
    std::condition_variable_any cv;
    std::unique_lock lock(mutex);
    // The predicate never holds, so wait_for gives false after a stop and after the timeout alike.
    // The answer comes from asking the token afterwards.
    return cv.wait_for(lock, stop, 30s, [] { return false; }) || stop.stop_requested();
}

TEST(ParallelFor, RunsEachItemOnceOnAtMostTheWorkersAsked) {
    struct Case {
        std::size_t items;
        unsigned workers;
        // The smaller of items and workers, with 0 workers counted as one: 3 items on 8 workers
        // use at most 3 threads, 7 items on 0 workers use 1, and no items use none.
        std::size_t most_threads;
    };
    const Case cases[] = {
        {0, 4, 0}, {1, 1, 1}, {5, 1, 1}, {3, 8, 3}, {60, 4, 4}, {7, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.items << " items, " << c.workers << " workers");
        std::mutex mutex;
        std::vector<int> runs(c.items, 0);
        std::set<std::thread::id> threads;
        std::atomic<unsigned> active{0};
        std::atomic<unsigned> most_active{0};
        // Needs no lock, unlike `runs` and `threads`: on_done writes it on the calling thread
        // alone, which the check inside on_done confirms.
        std::vector<std::size_t> done;
        const auto caller = std::this_thread::get_id();
        bool all = parallel_for(
            c.items, {.workers = c.workers, .stop = {}, .on_done = [&](std::size_t i) {
                          EXPECT_EQ(std::this_thread::get_id(), caller);
                          done.push_back(i);
                      }},
            [&](std::size_t i, std::stop_token) {
                unsigned now = ++active;
                unsigned seen = most_active.load();
                // Keeps the highest count seen. A failed exchange reloads `seen`: with now = 3 and
                // seen = 1, if another thread has just stored 4, seen becomes 4 and the loop ends
                // without lowering it.
                while (now > seen && !most_active.compare_exchange_weak(seen, now)) {
                }
                {
                    std::lock_guard lock(mutex);
                    ++runs[i];
                    threads.insert(std::this_thread::get_id());
                }
                --active;
            });
        EXPECT_TRUE(all);
        // A skipped item would leave a 0 here and a repeated one a 2.
        EXPECT_EQ(runs, std::vector<int>(c.items, 1));
        EXPECT_LE(threads.size(), c.most_threads);
        EXPECT_LE(most_active.load(), c.most_threads);
        EXPECT_FALSE(threads.contains(caller)) << "items run on the workers";
        std::set<std::size_t> unique(done.begin(), done.end());
        // The two sizes together show that no item was reported twice and none was missed.
        EXPECT_EQ(done.size(), c.items);
        EXPECT_EQ(unique.size(), c.items);
    }
}

TEST(ParallelFor, TheFirstFailureStopsTheOthersAndReachesTheCaller) {
    // Item 0 fails; every other item waits for its stop, so only the items
    // already running when it failed ever start.
    constexpr std::size_t kItems = 100;
    constexpr unsigned kWorkers = 4;
    std::atomic<std::size_t> started{0};
    std::atomic<std::size_t> returned{0};
    std::atomic<std::size_t> never_stopped{0};
    std::atomic<std::size_t> done{0};
    try {
        parallel_for(kItems, {.workers = kWorkers, .stop = {}, .on_done = [&](std::size_t) { ++done; }},
                     [&](std::size_t i, std::stop_token stop) {
                         ++started;
                         // Counted as started but never as returned, hence the "started - 1"
                         // below: if all 4 workers had begun an item, 3 return.
                         if (i == 0) throw Error("item 0 failed");
                         // The others stay here until the failure stops them, so no worker is free
                         // to take a fifth item in the meantime.
                         if (!wait_for_stop(stop)) ++never_stopped;
                         ++returned;
                     });
        FAIL() << "the failure was not rethrown";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "item 0 failed");
    }
    EXPECT_LE(started.load(), kWorkers);
    EXPECT_EQ(returned.load(), started.load() - 1) << "every thread ended before the failure was rethrown";
    EXPECT_EQ(never_stopped.load(), 0u) << "a running item did not see the stop";
    EXPECT_EQ(done.load(), 0u) << "items that ended after the failure are not reported";
}

TEST(ParallelFor, AFailingOnDoneStopsTheWorkers) {
    std::atomic<std::size_t> never_stopped{0};
    // The exception starts on the calling thread, not in a worker. It must still stop the workers
    // and then reach the caller.
    EXPECT_THROW(parallel_for(10, {.workers = 2, .stop = {}, .on_done = [](std::size_t) { throw Error("report failed"); }},
                              [&](std::size_t i, std::stop_token stop) {
                                  // Item 0 returns at once so that there is something to report.
                                  // The rest wait, and only the stop caused by the failing report
                                  // releases them before the hang guard.
                                  if (i > 0 && !wait_for_stop(stop)) ++never_stopped;
                              }),
                 Error);
    EXPECT_EQ(never_stopped.load(), 0u);
}

TEST(ParallelFor, AStopLeavesTheRestUnstarted) {
    struct Case {
        const char* name;
        std::optional<std::size_t> stop_in;  // the item that requests the stop; none: before the start
        std::size_t ran;
        bool all;
    };
    // One worker takes the items in order, so a stop in item 3 means items 0 to 3 ran, which is 4.
    // A stop in item 9 leaves nothing unstarted, and the result is still true.
    const Case cases[] = {
        {"before the start", std::nullopt, 0, false},
        {"in the fourth item", 3, 4, false},
        {"in the last item", 9, 10, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::stop_source stop;
        if (!c.stop_in) stop.request_stop();
        // Plain vectors are enough: the single worker fills `ran`, the calling thread fills
        // `done`, and both are read after parallel_for returns.
        std::vector<std::size_t> ran;
        std::vector<std::size_t> done;
        bool all = parallel_for(10, {.workers = 1, .stop = stop.get_token(), .on_done = [&](std::size_t i) {
                                         done.push_back(i);
                                     }},
                                [&](std::size_t i, std::stop_token token) {
                                    ran.push_back(i);
                                    // An empty `stop_in` equals no index, so in the first case
                                    // this branch could not request a stop even if an item ran.
                                    if (c.stop_in == i) {
                                        stop.request_stop();
                                        EXPECT_TRUE(token.stop_requested()) << "the item's token follows the stop";
                                    }
                                });
        EXPECT_EQ(all, c.all);
        EXPECT_EQ(ran.size(), c.ran);
        // Compares the order as well as the items, which holds because there is one worker.
        EXPECT_EQ(done, ran) << "an item that returned is reported even when it stopped the work";
    }
}

}  // namespace
}  // namespace vellora
