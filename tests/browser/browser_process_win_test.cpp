// Finding and starting the browser on Windows, with a stand-in browser
// (support/fake_browser_win.c) that speaks the DevTools pipe on its C
// runtime descriptors 3 and 4 and answers every command with what it was
// given: its arguments, whether its descriptors 3 and 4 are pipes, and
// whether a handle of the test leaked into it. (Its standard streams are
// whatever its C runtime makes of the console, so they are not checked.)
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "app/browser/browser_process.hpp"
#include "app/browser/devtools_client.hpp"
#include "core/strings.hpp"
#include "platform/utf8_path.hpp"
#include "support/sandbox.hpp"

namespace vellora::testing {
namespace {

namespace fs = std::filesystem;
using app::browser::BrowserProcess;
using app::browser::DevToolsClient;

std::string utf8(const fs::path& path) { return platform::path_text(path); }

// Puts the stand-in at `path` (folders made as needed).
fs::path place_browser(const fs::path& path) {
    fs::create_directories(path.parent_path());
    fs::copy_file(platform::utf8_path(VELLORA_FAKE_BROWSER_PATH), path, fs::copy_options::overwrite_existing);
    return path;
}

std::string found_or_error() {
    try {
        return utf8(app::browser::find_browser());
    } catch (const Error& e) {
        return "error " + e.chain_text();
    }
}

TEST(WindowsBrowserProcess, TheBrowserGetsThePipeAsThreeAndFourAndNothingElse) {
    TempDir dir;
    // Spaces and Cyrillic letters in both the program's and the profile's path.
    fs::path browser = place_browser(dir.path() / platform::utf8_path("Program Files/Браузер/msedge.exe"));
    fs::path profile = dir.path() / platform::utf8_path("Иван/browser profile");

    // An inheritable handle of the launcher that must not reach the browser.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE probe = CreateEventW(&inherit, TRUE, TRUE, nullptr);
    ASSERT_NE(probe, nullptr);
    EnvGuard probe_value("VELLORA_FAKE_BROWSER_PROBE", std::to_string(reinterpret_cast<intptr_t>(probe)));

    auto process = BrowserProcess::start({.program = browser,
                                          .profile = profile,
                                          .start_url = "data:text/html,x",
                                          .width = 1080,
                                          .height = 680,
                                          .debug_port = std::nullopt});
    DevToolsClient client(process->take_to_browser(), process->take_from_browser(), std::chrono::seconds(10));
    client.start(nullptr, nullptr);
    json answer = client.call("Browser.getVersion");
    // A second command on the same pipe: the stream goes on after an answer.
    json again = client.call("Target.getTargets");
    CloseHandle(probe);

    EXPECT_EQ(answer["pipes"], json::array({true, true})) << answer.dump();
    EXPECT_EQ(answer["leaked"], false) << "only the pipe is inherited";
    EXPECT_EQ(again["argv"], answer["argv"]);

    auto argv = answer["argv"].get<std::vector<std::string>>();
    for (const std::string& wanted : std::vector<std::string>{"--remote-debugging-pipe", "--app=data:text/html,x", "--window-size=1080,680",
                                     "--no-first-run", "--no-default-browser-check", "--disable-extensions",
                                     "--disable-sync", "--disable-background-networking",
                                     "--user-data-dir=" + utf8(profile)}) {
        EXPECT_NE(std::find(argv.begin(), argv.end(), wanted), argv.end()) << wanted << " in " << answer["argv"].dump();
    }

    client.call("Browser.close");
    EXPECT_TRUE(process->wait_exit(5000));
}

TEST(WindowsBrowserProcess, AStartThatFailsNamesTheProgram) {
    TempDir dir;
    fs::path missing = dir.path() / "msedge.exe";
    try {
        BrowserProcess::start({.program = missing, .profile = dir.path() / "profile", .start_url = "data:,"});
        ADD_FAILURE() << "started a missing browser";
    } catch (const Error& e) {
        EXPECT_TRUE(e.chain_text().starts_with("cannot start the browser " + utf8(missing) + ": ")) << e.chain_text();
    }
}

// Which browser is found among the usual folders, Edge before Chrome and
// %ProgramFiles(x86)% before %ProgramFiles% before %LOCALAPPDATA%.
struct FoundCase {
    const char* name;
    std::vector<std::string> present;  // below the test's folder
    std::string expected;              // below the test's folder, or "error ..." start
};

// Edge's and Chrome's usual folders below a test folder.
class WindowsBrowserFolders : public ::testing::Test {
protected:
    void SetUp() override {
        // A machine with Edge or Chrome registered finds it first: the
        // folders can only be tried where neither is.
        EnvGuard none("LAUNCHER_BROWSER", std::nullopt);
        EnvGuard x86("ProgramFiles(x86)", (dir.path() / "x86").string());
        EnvGuard program_files("ProgramFiles", (dir.path() / "pf").string());
        EnvGuard local("LOCALAPPDATA", (dir.path() / "local").string());
        if (!found_or_error().starts_with("error ")) GTEST_SKIP() << "a browser is registered on this machine";
    }
    TempDir dir;
};

class WindowsFindBrowser : public WindowsBrowserFolders, public ::testing::WithParamInterface<FoundCase> {};

TEST_P(WindowsFindBrowser, TheFirstOfTheUsualPlacesWins) {
    const FoundCase& c = GetParam();
    for (const std::string& file : c.present) place_browser(dir.path() / file);
    EnvGuard none("LAUNCHER_BROWSER", std::nullopt);
    EnvGuard x86("ProgramFiles(x86)", (dir.path() / "x86").string());
    EnvGuard program_files("ProgramFiles", (dir.path() / "pf").string());
    EnvGuard local("LOCALAPPDATA", (dir.path() / "local").string());
    std::string got = found_or_error();
    if (c.expected.starts_with("error ")) {
        EXPECT_TRUE(got.starts_with(c.expected)) << got;
    } else {
        EXPECT_EQ(utf8(platform::utf8_path(got).make_preferred()), utf8((dir.path() / c.expected).make_preferred()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Browser, WindowsFindBrowser,
    ::testing::Values(
        FoundCase{"EdgeInProgramFilesX86",
                  {"x86/Microsoft/Edge/Application/msedge.exe", "pf/Google/Chrome/Application/chrome.exe"},
                  "x86/Microsoft/Edge/Application/msedge.exe"},
        FoundCase{"EdgeOfTheUserBeforeChrome",
                  {"local/Microsoft/Edge/Application/msedge.exe", "x86/Google/Chrome/Application/chrome.exe"},
                  "local/Microsoft/Edge/Application/msedge.exe"},
        FoundCase{"ProgramFilesBeforeTheUser",
                  {"local/Microsoft/Edge/Application/msedge.exe", "pf/Microsoft/Edge/Application/msedge.exe"},
                  "pf/Microsoft/Edge/Application/msedge.exe"},
        FoundCase{"ChromeWhenNoEdge", {"local/Google/Chrome/Application/chrome.exe"},
                  "local/Google/Chrome/Application/chrome.exe"},
        // A folder of that name is no browser.
        FoundCase{"NoneFound", {},
                  "error no Chromium-based browser found (tried Microsoft Edge and Google Chrome"}),
    [](const auto& info) { return std::string(info.param.name); });

// The user's App Paths entry for Edge (as its installer writes it for a
// per-user install, in quotes) for one test; nothing when one exists already.
class RegisteredEdge {
public:
    explicit RegisteredEdge(const fs::path& exe) {
        HKEY key = nullptr;
        DWORD disposition = 0;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, &disposition) !=
            ERROR_SUCCESS) {
            return;
        }
        if (disposition == REG_CREATED_NEW_KEY) {
            std::wstring value = L"\"" + exe.wstring() + L"\"";
            created_ = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                      static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
        }
        RegCloseKey(key);
        if (!created_ && disposition == REG_CREATED_NEW_KEY) RegDeleteKeyW(HKEY_CURRENT_USER, kKey);
    }
    ~RegisteredEdge() {
        if (created_) RegDeleteKeyW(HKEY_CURRENT_USER, kKey);
    }
    bool created() const { return created_; }

private:
    static constexpr const wchar_t* kKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe";
    bool created_ = false;
};

TEST_F(WindowsBrowserFolders, RegisteredEdgeComesBeforeTheFolders) {
    fs::path registered = place_browser(dir.path() / platform::utf8_path("Edge (user)/msedge.exe"));
    place_browser(dir.path() / "x86/Microsoft/Edge/Application/msedge.exe");
    RegisteredEdge entry(registered);
    if (!entry.created()) GTEST_SKIP() << "Edge's App Paths entry exists already";
    EnvGuard none("LAUNCHER_BROWSER", std::nullopt);
    EnvGuard x86("ProgramFiles(x86)", (dir.path() / "x86").string());
    EXPECT_EQ(found_or_error(), utf8(registered));
}

TEST(WindowsFindBrowser, LauncherBrowserOverridesOrIsNamedInTheError) {
    TempDir dir;
    fs::path browser = place_browser(dir.path() / "chosen/browser.exe");
    struct Case {
        std::string wanted;    // LAUNCHER_BROWSER
        std::string expected;  // the path found, or the error
    };
    const Case cases[] = {
        {utf8(browser), utf8(browser)},
        {utf8(dir.path() / "missing.exe"), "error no browser at LAUNCHER_BROWSER=" + utf8(dir.path() / "missing.exe")},
        {"no-such-browser-anywhere", "error no browser at LAUNCHER_BROWSER=no-such-browser-anywhere"},
    };
    for (const auto& c : cases) {
        EnvGuard guard("LAUNCHER_BROWSER", c.wanted);
        EXPECT_EQ(found_or_error(), c.expected);
    }
}

}  // namespace
}  // namespace vellora::testing
