// Finding and starting the browser, with a stand-in browser: a small Python
// program speaking the DevTools pipe on its descriptors 3 and 4, which
// answers every command with its command line and its open descriptors.
// Windows has its own: browser_process_win_test.cpp.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <thread>

#include "app/browser/browser_process.hpp"
#include "app/browser/devtools_client.hpp"
#include "core/strings.hpp"
#include "platform/process.hpp"
#include "support/sandbox.hpp"

namespace vellora::testing {
namespace {

namespace fs = std::filesystem;
using app::browser::BrowserLaunch;
using app::browser::BrowserProcess;
using app::browser::DevToolsClient;

// Reads may split or join commands, so bytes collect in `buffer` and are cut at each NUL. The
// answer repeats the command's id, by which the client matches it. `Browser.close` is answered
// before the exit, so its caller gets a result and not a broken pipe. An empty read means the
// other side closed, and the program ends.
constexpr const char* kFakeBrowser = R"(#!/usr/bin/env python3
import json, os, sys
buffer = b""
while True:
    chunk = os.read(3, 65536)
    if not chunk:
        break
    buffer += chunk
    while b"\0" in buffer:
        line, buffer = buffer.split(b"\0", 1)
        command = json.loads(line)
        fds = sorted(int(n) for n in os.listdir("/proc/self/fd"))
        answer = {"id": command["id"], "result": {"argv": sys.argv[1:], "fds": fds}}
        os.write(4, json.dumps(answer).encode() + b"\0")
        if command["method"] == "Browser.close":
            sys.exit(0)
)";

class BrowserProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in `SetUp` also keeps the test body from running, so no test meets an unset
        // `browser`.
        if (!platform::find_in_path("python3")) GTEST_SKIP() << "no python3";
        browser = dir.write("fake-browser", kFakeBrowser);
        // The script is started as a program through its first line, which needs the execute
        // permission.
        fs::permissions(browser, fs::perms::owner_all);
    }
    TempDir dir;
    fs::path browser;
};

TEST_F(BrowserProcessTest, TheBrowserGetsThePipeAsThreeAndFourAndNothingElse) {
    // A descriptor of the launcher that must not leak into the browser.
    int leak = ::open("/dev/null", O_RDONLY);
    // The descriptor is opened without the close-on-exec flag, so by default a started program
    // would inherit it. It is absent there only if the start keeps it out.
    ASSERT_GE(leak, 0);
    auto process = BrowserProcess::start({.program = browser,
                                          .profile = dir.path() / "profile",
                                          .start_url = "data:text/html,x",
                                          .width = 1080,
                                          .height = 680,
                                          .debug_port = std::nullopt});
    // The client takes over both pipe ends. Ten seconds is its bound for an answer, ample for an
    // interpreter to start.
    DevToolsClient client(process->take_to_browser(), process->take_from_browser(), std::chrono::seconds(10));
    client.start(nullptr, nullptr);
    json answer = client.call("Browser.getVersion");
    ::close(leak);

    // 0-2, the pipe, and the descriptor listing /proc/self/fd itself.
    std::vector<int> fds = answer["fds"].get<std::vector<int>>();
    // Six is asserted first because the next line steps five places into the vector. A leaked
    // descriptor would make it seven. The number of the sixth is left open, as it is just the one
    // the listing happened to get.
    ASSERT_EQ(fds.size(), 6u) << answer.dump();
    EXPECT_EQ(std::vector<int>(fds.begin(), fds.begin() + 5), std::vector<int>({0, 1, 2, 3, 4})) << answer.dump();

    auto argv = answer["argv"].get<std::vector<std::string>>();
    for (const std::string wanted : {"--remote-debugging-pipe", "--app=data:text/html,x", "--window-size=1080,680",
                                     "--no-first-run", "--no-default-browser-check", "--disable-extensions",
                                     "--disable-sync", "--disable-background-networking"}) {
        EXPECT_NE(std::find(argv.begin(), argv.end(), wanted), argv.end()) << wanted << " in " << answer["argv"].dump();
    }
    EXPECT_NE(std::find(argv.begin(), argv.end(), "--user-data-dir=" + (dir.path() / "profile").string()), argv.end());
    EXPECT_TRUE(std::none_of(argv.begin(), argv.end(), [](const std::string& a) { return a.starts_with("--remote-debugging-port"); }))
        << "no port unless a test asks for one";

    client.call("Browser.close");
    EXPECT_TRUE(process->wait_exit(5000));
}

TEST_F(BrowserProcessTest, TheBrowserIsFoundOrNamedInTheError) {
    struct Case {
        std::optional<std::string> wanted;  // LAUNCHER_BROWSER
        std::string expected;               // the path found, or the error's start
    };
    // A browser chosen by the variable is final: if it is missing, the result is an error naming
    // it, not a search for another one.
    const Case cases[] = {
        {browser.string(), browser.string()},
        {(dir.path() / "missing").string(), "error no browser at LAUNCHER_BROWSER=" + (dir.path() / "missing").string()},
        {"no-such-browser-anywhere", "error no browser at LAUNCHER_BROWSER=no-such-browser-anywhere"},
    };
    for (const auto& c : cases) {
        // The guard lives for one pass of the loop, so each row sets the variable afresh.
        EnvGuard guard("LAUNCHER_BROWSER", c.wanted);
        std::string got;
        try {
            got = app::browser::find_browser().string();
        } catch (const Error& e) {
            // A path and an error are folded into one string, so both kinds of row share one
            // comparison. The "error " prefix keeps an error from passing as a path.
            got = "error " + e.chain_text();
        }
        EXPECT_EQ(got, c.expected);
    }
    // With no browser on PATH the error names what was tried.
    EnvGuard no_choice("LAUNCHER_BROWSER", std::nullopt);
    // The folder on PATH holds only `fake-browser`, a name the search is not expected to try.
    EnvGuard empty_path("PATH", dir.path().string());
    try {
        app::browser::find_browser();
        ADD_FAILURE() << "found a browser on an empty PATH";
    } catch (const Error& e) {
        EXPECT_TRUE(contains(e.chain_text(), "no Chromium-based browser found (tried chromium")) << e.chain_text();
    }
}

// A start that only hands a window over: it notes what it got in the
// profile folder, then ends, or stays when its page says so.
constexpr const char* kFakeRequest = R"(#!/usr/bin/env python3
import json, os, sys, time
fds = sorted(int(n) for n in os.listdir("/proc/self/fd"))
profile = next(a.split("=", 1)[1] for a in sys.argv if a.startswith("--user-data-dir="))
with open(os.path.join(profile, "request.part"), "w") as f:
    json.dump({"argv": sys.argv[1:], "fds": fds, "pid": os.getpid()}, f)
os.replace(os.path.join(profile, "request.part"), os.path.join(profile, "request.json"))
if "--app=data:text/html,stay" in sys.argv:
    time.sleep(600)
sys.exit(3)
)";

TEST_F(BrowserProcessTest, AWindowRequestGetsNoPipeAndIsAlwaysReaped) {
    const fs::path request = dir.write("fake-request", kFakeRequest);
    fs::permissions(request, fs::perms::owner_all);
    const fs::path profile = dir.path() / "profile";
    fs::create_directories(profile);
    // The browser that runs meanwhile, with its pipe open in the launcher.
    auto running = BrowserProcess::start({.program = browser, .profile = profile, .start_url = "data:text/html,main"});

    struct Case {
        std::string page;
        bool ends_by_itself;
    };
    for (const Case& c : {Case{"data:text/html,console", true}, Case{"data:text/html,stay", false}}) {
        SCOPED_TRACE(c.page);
        // Without this the second pass would find the first one's note at once and check a process
        // long gone.
        fs::remove(profile / "request.json");
        // The port is passed on purpose: the arguments checked below must not contain it. The pipe
        // of `running` is open in the launcher during this start, so a leak would show as extra
        // numbers in the descriptor list.
        auto process = BrowserProcess::request_window(
            {.program = request, .profile = profile, .start_url = c.page, .width = 760, .height = 460, .debug_port = 9333});
        EXPECT_EQ(process->take_to_browser(), -1);
        for (int i = 0; i < 200 && !fs::exists(profile / "request.json"); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        json noted = parse_json(read_file(profile / "request.json"));
        if (c.ends_by_itself) {
            ASSERT_TRUE(process->wait_exit(10000));
            auto status = process->exit_status();
            ASSERT_TRUE(status);
            EXPECT_EQ(status->describe(), "exit code: 3");
        } else {
            EXPECT_FALSE(process->exit_status());
        }
        // Destroying the object must end a process that still runs and collect its exit status.
        // Signal 0 sends nothing and only asks whether the pid exists. An uncollected process
        // would still count as existing, so ESRCH proves both steps.
        process.reset();
        // Ended and waited for: not even a zombie is left.
        EXPECT_EQ(::kill(noted["pid"].get<int>(), 0), -1);
        EXPECT_EQ(errno, ESRCH);

        // 0-2 and the descriptor listing /proc/self/fd itself.
        EXPECT_EQ(noted["fds"].get<std::vector<int>>(), std::vector<int>({0, 1, 2, 3})) << noted.dump();
        auto argv = noted["argv"].get<std::vector<std::string>>();
        for (const std::string& wanted : {"--app=" + c.page, "--user-data-dir=" + profile.string(), std::string("--no-first-run"),
                                         std::string("--disable-extensions")}) {
            EXPECT_NE(std::find(argv.begin(), argv.end(), wanted), argv.end()) << wanted << " in " << noted["argv"].dump();
        }
        // The shorter prefix covers `--remote-debugging-pipe` as well as
        // `--remote-debugging-port`.
        EXPECT_TRUE(std::none_of(argv.begin(), argv.end(), [](const std::string& a) { return a.starts_with("--remote-debugging"); }))
            << "neither the pipe nor the port: " << noted["argv"].dump();
    }
}

}  // namespace
}  // namespace vellora::testing
