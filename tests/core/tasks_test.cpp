// The async runtime: a pool that grows instead of queueing, lets go of
// stuck tasks at exit, and stop sources linked to the shutdown one.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <latch>
#include <memory>
#include <mutex>
#include <thread>

#include "core/stop.hpp"
#include "core/tasks.hpp"

namespace vellora {
namespace {

using namespace std::chrono_literals;

// Polls `condition` for up to 30 s: a hang guard, not a timing check.
template <typename F>
bool eventually(F condition) {
    for (int i = 0; i < 3000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

TEST(TaskPool, NoTaskWaitsBehindBlockedOnesAndIdleThreadsRetire) {
    TaskPool pool(1, 50ms);
    constexpr int kBlocked = 8;
    auto all_started = std::make_shared<std::latch>(kBlocked + 1);
    for (int i = 0; i < kBlocked; ++i) {
        // Each task holds its thread until every one of them has started.
        pool.post([all_started] { all_started->arrive_and_wait(); });
    }
    std::atomic<bool> local_ran{false};
    pool.post([&] { local_ran = true; });
    EXPECT_TRUE(eventually([&] { return local_ran.load(); })) << "a later task ran while eight were blocked";
    all_started->count_down();
    EXPECT_TRUE(pool.wait_idle_for(30s));
    EXPECT_TRUE(eventually([&] { return pool.thread_count() == 1; })) << "idle threads retire to the warm one";
}

TEST(TaskPool, ReleaseLetsGoOfTasksThatDoNotEnd) {
    auto gate = std::make_shared<std::latch>(1);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    {
        TaskPool pool(0);
        pool.post([gate, finished] {
            gate->wait();
            *finished = true;
        });
        EXPECT_FALSE(pool.wait_idle_for(50ms));
        pool.release();
        pool.post([] { ADD_FAILURE() << "posts after release are dropped"; });
    }  // returns at once: nothing left to wait for
    gate->count_down();
    EXPECT_TRUE(eventually([&] { return finished->load(); })) << "the released task still runs to its end";
}

TEST(LinkedStop, FollowsItsParentButNotTheOtherWay) {
    struct Case {
        bool parent_before;  // parent stopped before the link is made
        bool parent_after;   // parent stopped after
        bool own;            // the linked source stopped on its own
        bool linked_stopped;
    };
    const Case cases[] = {
        {false, false, false, false},
        {true, false, false, true},
        {false, true, false, true},
        {false, false, true, true},
    };
    for (const auto& c : cases) {
        std::stop_source parent;
        if (c.parent_before) parent.request_stop();
        LinkedStop linked(parent.get_token());
        if (c.parent_after) parent.request_stop();
        if (c.own) linked.request_stop();
        EXPECT_EQ(linked.token().stop_requested(), c.linked_stopped);
        EXPECT_EQ(parent.stop_requested(), c.parent_before || c.parent_after) << "the parent never follows";
        if (c.linked_stopped) {
            EXPECT_FALSE(sleep_for(30s, linked.token())) << "a stopped wait returns at once";
        }
    }
}

}  // namespace
}  // namespace vellora
