// The native half of the page bridge, shared by both shells, with a port
// that records what would run in each page: events wait for the page that
// said it is ready and keep their order, answers never wait, an answer for
// a page that has since gone is dropped, and a page that never gets ready
// keeps only the latest events.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/main_thread.hpp"
#include "app/page_bridge.hpp"
#include "core/tasks.hpp"
#include "lib/dispatcher.hpp"
#include "lib/startup.hpp"
#include "models/settings.hpp"
#include "state/app_state.hpp"
#include "support/recording_shell.hpp"
#include "support/sandbox.hpp"

namespace vellora::testing {
namespace {

constexpr std::string_view kPrefix = "window.__velloraReceive(";

struct Delivered {
    std::string label;
    json message;
};

class PageBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        app::mark_main_thread();
        bridge = std::make_shared<app::PageBridge>(app::PageBridge::Ports{
            .evaluate =
                [this](const std::string& label, const std::string& script) {
                    ASSERT_EQ(script.rfind(kPrefix, 0), 0u) << script;
                    ASSERT_EQ(script.substr(script.size() - 2), ");") << script;
                    const std::string text = script.substr(kPrefix.size(), script.size() - kPrefix.size() - 2);
                    delivered.push_back({label, json::parse(text)});
                },
            .show_debug_console = [this] { ++consoles; },
            .open_url = [this](const std::string& url) { opened.push_back(url); },
        });
        bridge->add_window("main");
        bridge->add_window("debug-console");
        bridge->page_started("main");
        bridge->page_started("debug-console");
    }

    // Runs what the bridge posted to the main thread (async answers).
    static void turn_loop() {
        app::quit_main_loop();
        app::run_main_loop();
    }

    void event(std::string_view target, int n) { bridge->deliver_event(target, "e", std::to_string(n)); }

    // The payloads of the events delivered to `label`, in order.
    std::vector<int> events_of(const std::string& label) const {
        std::vector<int> out;
        for (const auto& d : delivered) {
            if (d.label == label && d.message["kind"] == "event") out.push_back(d.message["payload"].get<int>());
        }
        return out;
    }

    HomeSandbox home;
    std::shared_ptr<app::PageBridge> bridge;
    std::vector<Delivered> delivered;
    int consoles = 0;
    std::vector<std::string> opened;
};

TEST_F(PageBridgeTest, EventsWaitForTheReadyPageInOrderWhileAnswersGoAtOnce) {
    event("main", 1);
    event("*", 2);
    bridge->on_message("main", R"({"kind":"showDebugConsole","id":7})");
    // Before "ready" only the answer went out.
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].message, json::parse(R"({"kind":"answer","id":7,"ok":true,"value":null})"));
    EXPECT_EQ(consoles, 1);

    bridge->on_message("main", R"({"kind":"ready"})");
    event("main", 3);
    EXPECT_EQ(events_of("main"), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(events_of("debug-console").empty());

    // A new document in the window waits again; the other window's queue
    // was kept for it.
    bridge->page_started("main");
    event("main", 4);
    bridge->on_message("debug-console", R"({"kind":"ready"})");
    EXPECT_EQ(events_of("main"), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(events_of("debug-console"), (std::vector<int>{2}));
    bridge->on_message("main", R"({"kind":"ready"})");
    EXPECT_EQ(events_of("main"), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(PageBridgeTest, AnAnswerReachesOnlyThePageThatAsked) {
    struct Case {
        const char* what;
        void (*meanwhile)(app::PageBridge&);
        bool answered;
    };
    const Case cases[] = {
        {"the same page", [](app::PageBridge&) {}, true},
        {"a new page in the window", [](app::PageBridge& b) { b.page_started("main"); }, false},
        {"the window closed", [](app::PageBridge& b) { b.remove_window("main"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        delivered.clear();
        bridge->add_window("main");
        bridge->page_started("main");
        auto shell = std::make_shared<RecordingShell>();
        auto state = lib::make_state(models::LauncherSettings::defaults(), shell);
        TaskPool pool(1);
        lib::Dispatcher dispatcher(*state, pool);
        bridge->attach(&dispatcher, {});

        // Answers travel through the main thread: the page may change first.
        bridge->on_message("main", R"({"kind":"invoke","id":1,"cmd":"get_app_version","args":{}})");
        bridge->on_message("main", R"({"kind":"invoke","id":2,"cmd":"no_such_command","args":{}})");
        c.meanwhile(*bridge);
        turn_loop();
        bridge->attach(nullptr, {});

        if (!c.answered) {
            EXPECT_TRUE(delivered.empty());
            continue;
        }
        ASSERT_EQ(delivered.size(), 2u);
        EXPECT_EQ(delivered[0].message["id"], 1);
        EXPECT_EQ(delivered[0].message["ok"], true);
        EXPECT_TRUE(delivered[0].message["value"].is_string());
        EXPECT_EQ(delivered[1].message["id"], 2);
        EXPECT_EQ(delivered[1].message["ok"], false);
        EXPECT_EQ(delivered[1].message["error"], "command no_such_command not found");
        EXPECT_EQ(delivered[1].message["errKind"], "internal");
    }
}

TEST_F(PageBridgeTest, BeforeTheCoreIsUpACallIsRefusedAtOnce) {
    bridge->on_message("main", R"({"kind":"invoke","id":"a","cmd":"get_app_version"})");
    bridge->on_message("main", R"({"kind":"invoke","id":"b"})");
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0].message["error"], "the launcher is still starting");
    EXPECT_EQ(delivered[1].message["error"], "invalid command call");
}

// A page that never loads must not hold every event of the run: the oldest
// go first.
TEST_F(PageBridgeTest, AWaitingPageKeepsTheLatestFiveThousandEvents) {
    for (int n = 1; n <= 5003; ++n) event("main", n);
    EXPECT_TRUE(delivered.empty());
    bridge->on_message("main", R"({"kind":"ready"})");
    const auto seen = events_of("main");
    ASSERT_EQ(seen.size(), 5000u);
    EXPECT_EQ(seen.front(), 4);
    EXPECT_EQ(seen.back(), 5003);
}

TEST_F(PageBridgeTest, MessagesItCannotReadChangeNothing) {
    for (const char* text : {"", "not json", "[1,2]", R"({"kind":5})", R"({"kind":"openUrl"})",
                             R"({"kind":"emitTo","event":"e"})", R"({"kind":"unknown","id":1})"}) {
        SCOPED_TRACE(text);
        bridge->on_message("main", text);
    }
    bridge->on_message("nowhere", R"({"kind":"showDebugConsole","id":1})");
    EXPECT_TRUE(delivered.empty());
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(consoles, 0);
    bridge->on_message("main", R"({"kind":"openUrl","url":"https://example.org/"})");
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/"}));
}

}  // namespace
}  // namespace vellora::testing
