// The desktop program's one way onto its main thread (GLib's default
// context on Linux, the message loop on Windows): work posted from any
// thread runs on the main thread in posting order, quitting waits for the
// work posted before it, and the loop can be turned again afterwards (the
// program's shutdown does).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app/main_thread.hpp"

namespace vellora::testing {
namespace {

using app::on_main;
using app::post_to_main;
using app::quit_main_loop;
using app::run_main_loop;

class MainLoopTest : public ::testing::Test {
protected:
    void SetUp() override { app::mark_main_thread(); }
};

TEST_F(MainLoopTest, WorkFromManyThreadsRunsOnTheMainThreadInPostingOrder) {
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    std::vector<std::vector<int>> seen(kThreads);  // main thread only
    std::atomic<int> off_main{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                post_to_main([&, t, i] {
                    if (!app::on_main_thread()) ++off_main;
                    seen[t].push_back(i);
                });
            }
        });
    }
    // The quit comes after all of them: nothing may be left behind.
    std::thread quitter([&] {
        for (auto& p : posters) p.join();
        quit_main_loop();
    });
    run_main_loop();
    quitter.join();

    EXPECT_EQ(off_main, 0);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kEach)) << "thread " << t;
        for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
    }
}

TEST_F(MainLoopTest, OnMainCarriesResultsAndErrorsBackAndWorkMayPostMore) {
    std::vector<std::string> order;
    std::thread caller([&] {
        int value = on_main<int>([&] {
            order.push_back("value");
            // Posted from the main thread itself: runs after this work, not inside it.
            post_to_main([&] { order.push_back("posted from main"); });
            return 42;
        });
        EXPECT_EQ(value, 42);
        try {
            on_main<void>([] { throw Error("refused on the main thread"); });
            ADD_FAILURE() << "the error did not travel back";
        } catch (const Error& e) {
            EXPECT_EQ(e.chain_text(), "refused on the main thread");
        }
        quit_main_loop();
    });
    run_main_loop();
    caller.join();
    EXPECT_EQ(order, (std::vector<std::string>{"value", "posted from main"}));
}

TEST_F(MainLoopTest, TheLoopTurnsAgainAfterItWasQuit) {
    std::vector<std::string> order;
    post_to_main([&] { order.push_back("first turn"); });
    quit_main_loop();
    run_main_loop();
    // Work and a quit posted while no loop turns wait for the next one.
    std::thread([&] {
        post_to_main([&] { order.push_back("second turn"); });
        quit_main_loop();
    }).join();
    run_main_loop();
    EXPECT_EQ(order, (std::vector<std::string>{"first turn", "second turn"}));
}

}  // namespace
}  // namespace vellora::testing
