// Finding and starting the browser, with a stand-in browser: a small Python
// program speaking the DevTools pipe on its descriptors 3 and 4, which
// answers every command with its command line and its open descriptors.
// Windows has its own: browser_process_win_test.cpp.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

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
        if (!platform::find_in_path("python3")) GTEST_SKIP() << "no python3";
        browser = dir.write("fake-browser", kFakeBrowser);
        fs::permissions(browser, fs::perms::owner_all);
    }
    TempDir dir;
    fs::path browser;
};

TEST_F(BrowserProcessTest, TheBrowserGetsThePipeAsThreeAndFourAndNothingElse) {
    // A descriptor of the launcher that must not leak into the browser.
    int leak = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leak, 0);
    auto process = BrowserProcess::start({.program = browser,
                                          .profile = dir.path() / "profile",
                                          .start_url = "data:text/html,x",
                                          .width = 1080,
                                          .height = 680,
                                          .debug_port = std::nullopt});
    DevToolsClient client(process->take_to_browser(), process->take_from_browser(), std::chrono::seconds(10));
    client.start(nullptr, nullptr);
    json answer = client.call("Browser.getVersion");
    ::close(leak);

    // 0-2, the pipe, and the descriptor listing /proc/self/fd itself.
    std::vector<int> fds = answer["fds"].get<std::vector<int>>();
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
    const Case cases[] = {
        {browser.string(), browser.string()},
        {(dir.path() / "missing").string(), "error no browser at LAUNCHER_BROWSER=" + (dir.path() / "missing").string()},
        {"no-such-browser-anywhere", "error no browser at LAUNCHER_BROWSER=no-such-browser-anywhere"},
    };
    for (const auto& c : cases) {
        EnvGuard guard("LAUNCHER_BROWSER", c.wanted);
        std::string got;
        try {
            got = app::browser::find_browser().string();
        } catch (const Error& e) {
            got = "error " + e.chain_text();
        }
        EXPECT_EQ(got, c.expected);
    }
    // With no browser on PATH the error names what was tried.
    EnvGuard no_choice("LAUNCHER_BROWSER", std::nullopt);
    EnvGuard empty_path("PATH", dir.path().string());
    try {
        app::browser::find_browser();
        ADD_FAILURE() << "found a browser on an empty PATH";
    } catch (const Error& e) {
        EXPECT_TRUE(contains(e.chain_text(), "no Chromium-based browser found (tried chromium")) << e.chain_text();
    }
}

}  // namespace
}  // namespace vellora::testing
