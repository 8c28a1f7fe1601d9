// The desktop program itself under a virtual X server: windows, the embedded
// page, the page bridge (commands, events to both windows, window-to-window
// events) and closing. The program writes what it did to a report file
// (VELLORA_TEST_REPORT); a screenshot of the screen is kept under the build
// folder (test-output/desktop/).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <tuple>

#include <fmt/ranges.h>
#include <unistd.h>

#include "core/strings.hpp"
#include "platform/process.hpp"
#include "support/fake_server.hpp"
#include "support/sandbox.hpp"
#include "support/silent_server.hpp"

namespace vellora::testing {
namespace {

namespace fs = std::filesystem;

fs::path launcher_path() { return fs::path(VELLORA_CLI_PATH).parent_path() / "src" / "app" / "vellora-launcher"; }
fs::path output_dir() { return fs::path(VELLORA_CLI_PATH).parent_path() / "test-output" / "desktop"; }

std::vector<std::string> read_lines(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool has_line(const std::vector<std::string>& lines, const std::string& wanted) {
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

bool has_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); });
}

// A test's page: its script only.
constexpr const char* kScriptPage = R"(<!doctype html><html><body><script src="test-page.js"></script></body></html>)";

// One X server and one private session bus for the whole suite; each test
// runs its program under its own application id, so instances of different
// tests never meet.
class LauncherWindowTest : public ::testing::Test {
protected:
    static inline std::unique_ptr<platform::ChildProcess> xvfb;
    static inline std::string display;
    static inline std::unique_ptr<platform::ChildProcess> bus;
    static inline std::unique_ptr<TempDir> bus_dir;
    static inline std::string bus_address;

    static void start_bus() {
        if (!platform::find_in_path("dbus-daemon")) return;
        bus_dir = std::make_unique<TempDir>();
        const fs::path socket = bus_dir->path() / "bus";
        bus = platform::ChildProcess::spawn({.program = "dbus-daemon",
                                             .args = {"--session", "--nofork", "--address=unix:path=" + socket.string()},
                                             .discard_output = true});
        for (int i = 0; i < 200 && !fs::exists(socket) && !bus->try_wait(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (fs::exists(socket) && !bus->try_wait()) bus_address = "unix:path=" + socket.string();
    }

    // A virtual X server with a screen of `size` ("1280x800"); `name` gets
    // its display. None when no free display number takes it.
    static std::unique_ptr<platform::ChildProcess> start_xvfb(const std::string& size, std::string& name) {
        std::unique_ptr<platform::ChildProcess> server;
        for (int n = 90 + ::getpid() % 100; n < 400 && !server; n += 7) {
            if (fs::exists(fmt::format("/tmp/.X11-unix/X{}", n)) || fs::exists(fmt::format("/tmp/.X{}-lock", n))) continue;
            name = fmt::format(":{}", n);
            server = platform::ChildProcess::spawn({.program = "Xvfb",
                                                    .args = {name, "-screen", "0", size + "x24", "-nolisten", "tcp"},
                                                    .discard_output = true});
            auto socket = fmt::format("/tmp/.X11-unix/X{}", n);
            for (int i = 0; i < 200 && !fs::exists(socket) && !server->try_wait(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            // Another server may have taken the number first: then ours has quit.
            if (!fs::exists(socket) || server->try_wait()) server.reset();
        }
        return server;
    }

    static void stop(std::unique_ptr<platform::ChildProcess>& process) {
        if (!process) return;
        process->terminate();
        process->wait();
        process.reset();
    }

    static void SetUpTestSuite() {
        if (!fs::exists(launcher_path()) || !platform::find_in_path("Xvfb")) return;
        start_bus();
        xvfb = start_xvfb("1280x800", display);
    }

    static void TearDownTestSuite() {
        stop(bus);
        stop(xvfb);
    }

    void SetUp() override {
        if (!fs::exists(launcher_path())) GTEST_SKIP() << "the desktop program is not built";
        if (!xvfb) GTEST_SKIP() << "no Xvfb";
        fs::create_directories(output_dir());
    }

    TempDir dir;
    FakeServer server;
    fs::path report = dir.path() / "report.txt";
    std::unique_ptr<platform::ChildProcess> program;
    std::string screen = display;  // where this test's program shows its windows

    std::string app_id = fmt::format("example.vellora.launcher.test{}_{}", ::getpid(), next_id++);
    static inline int next_id = 0;

    // Starts the program with the test hooks on; a page that runs `script`
    // (from a file of its own: the app's pages run no inline script) replaces
    // index.html.
    void start(const std::optional<std::string>& script, const std::map<std::string, std::string>& extra = {},
               const std::vector<std::string>& args = {}) {
        program = spawn_program(script, extra, args);
    }

    std::unique_ptr<platform::ChildProcess> spawn_program(const std::optional<std::string>& script,
                                                          const std::map<std::string, std::string>& extra = {},
                                                          const std::vector<std::string>& args = {}) {
        server.text("GET", "/launcher/updates/linux/x86_64/0.1.0", 204, "");
        std::vector<std::unique_ptr<EnvGuard>> env;
        auto set = [&](const char* name, std::optional<std::string> value) {
            env.push_back(std::make_unique<EnvGuard>(name, std::move(value)));
        };
        set("DISPLAY", screen);
        set("GDK_BACKEND", "x11");
        set("WEBKIT_DISABLE_COMPOSITING_MODE", "1");
        set("LIBGL_ALWAYS_SOFTWARE", "1");
        set("HOME", dir.path().string());
        set("XDG_RUNTIME_DIR", std::nullopt);
        set("DISCORD_CLIENT_ID", std::nullopt);
        set("LAUNCHER_UPDATE_URL", server.url("/launcher/updates/{{target}}/{{arch}}/{{current_version}}"));
        set("VELLORA_TEST_REPORT", report.string());
        auto file = [&](const char* name, const std::string& text) { return std::optional(dir.write(name, text).string()); };
        set("VELLORA_TEST_PAGE", script ? file("page.html", kScriptPage) : std::nullopt);
        set("VELLORA_TEST_SCRIPT", script ? file("page.js", *script) : std::nullopt);
        set("VELLORA_APP_ID", app_id);
        set("DBUS_SESSION_BUS_ADDRESS", bus_address.empty() ? std::nullopt : std::optional(bus_address));
        for (const auto& [name, value] : extra) set(name.c_str(), value);
        return platform::ChildProcess::spawn(
            {.program = launcher_path().string(), .args = args, .working_dir = dir.path(), .discard_output = true});
    }

    // Waits (up to a minute, so a broken program fails instead of hanging)
    // until the report holds every wanted line or the program ends.
    std::vector<std::string> wait_for(const std::vector<std::string>& wanted) {
        std::vector<std::string> lines;
        for (int i = 0; i < 1200; ++i) {
            lines = read_lines(report);
            bool all = std::all_of(wanted.begin(), wanted.end(), [&](const auto& w) { return has_line(lines, w); });
            if (all || program->try_wait()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return read_lines(report);
    }

    bool wait_exit() {
        for (int i = 0; i < 600; ++i) {
            if (program->try_wait()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    void TearDown() override {
        if (program && !program->try_wait()) {
            program->terminate();
            program->wait();
        }
    }

    void screenshot(const std::string& name) {
        auto shot = output_dir() / name;
        auto run = platform::run_captured("import", {"-display", display, "-window", "root", shot.string()}, 20000);
        if (run && run->status.success()) std::cout << "screenshot: " << shot.string() << "\n";
    }

    std::string window_tree() {
        auto run = platform::run_captured("xwininfo", {"-display", display, "-root", "-tree"}, 10000);
        return run ? run->out : "";
    }
};

TEST_F(LauncherWindowTest, EmbeddedPageShowsInTheFramelessMainWindowOnly) {
    start(std::nullopt);
    auto lines = wait_for({"painted main"});
    ASSERT_TRUE(has_line(lines, "painted main")) << fmt::format("{}", fmt::join(lines, "\n"));
    EXPECT_TRUE(has_line(lines, "loaded main vellora://app/index.html"));
    EXPECT_TRUE(has_line(lines, "mapped main 1080x680 decorated=0 resizable=0 title=Vellora Launcher"));
    EXPECT_FALSE(has_prefix(lines, "mapped debug-console")) << "the debug console starts hidden";
    EXPECT_FALSE(has_prefix(lines, "blocked ")) << "the page's policy allows all the UI needs\n"
                                                << fmt::format("{}", fmt::join(lines, "\n"));

    if (platform::find_in_path("xwininfo")) {
        auto tree = window_tree();
        EXPECT_TRUE(contains(tree, "\"Vellora Launcher\"") && contains(tree, "1080x680")) << tree;
    }
    screenshot("main-window.png");
}

TEST_F(LauncherWindowTest, PagesTalkToTheCoreAndToEachOther) {
    // Both windows load this page. The main window tries to leave the app,
    // then asks for the version, an
    // unknown command and an update check (whose log line is a core event
    // for every window); the debug console confirms what it received over
    // "debug-console://sync"; then the main window closes, ending the program.
    const std::string script = R"(const v = window.__vellora;
const report = (text) => window.webkit.messageHandlers.vellora.postMessage(JSON.stringify({kind: "report", text}));
report("label " + v.label);
let sawLog = false;
v.listen("launcher://log", (line) => {
  if (!sawLog && String(line).includes("checking for an update")) {
    sawLog = true;
    report("log event");
    if (v.label === "debug-console") v.emitTo("main", "debug-console://sync", {from: v.label, sawLog});
  }
});
if (v.label === "main") {
  let checked = false, confirmed = false;
  const finish = () => { if (checked && confirmed) { report("still at " + location.href); report("closing"); v.invoke("close_window"); } };
  v.listen("debug-console://sync", (p) => { report("sync " + JSON.stringify(p)); confirmed = true; finish(); });
  window.addEventListener("load", async () => {
    location.assign("file:///etc/hostname");
    v.openUrl("file:///etc/hostname");
    report("version " + await v.invoke("get_app_version"));
    try { await v.invoke("Get_App_Version"); } catch (e) { report("error " + e.message); }
    report("update " + JSON.stringify(await v.invoke("check_launcher_update")));
    checked = true;
    finish();
  });
})";
    start(script);
    auto lines = wait_for({"exited"});
    auto all = fmt::format("{}", fmt::join(lines, "\n"));
    EXPECT_TRUE(has_line(lines, "page main label main")) << all;
    EXPECT_TRUE(has_line(lines, "page debug-console label debug-console")) << all;
    EXPECT_TRUE(has_line(lines, "page main version 0.1.0")) << all;
    EXPECT_TRUE(has_line(lines, "page main still at vellora://app/index.html")) << "navigation away is refused\n" << all;
    EXPECT_TRUE(has_line(lines, "page main error command Get_App_Version not found")) << all;
    EXPECT_TRUE(has_line(lines, "page main update null")) << all;
    EXPECT_TRUE(has_line(lines, "page main log event")) << all;
    EXPECT_TRUE(has_line(lines, "page debug-console log event")) << all;
    EXPECT_TRUE(has_line(lines, R"(page main sync {"from":"debug-console","sawLog":true})")) << all;
    EXPECT_FALSE(has_prefix(lines, "mapped debug-console")) << all;
    EXPECT_TRUE(has_line(lines, "closed main")) << all;
    ASSERT_TRUE(wait_exit()) << "close_window ends the program";
    auto status = program->try_wait();
    EXPECT_TRUE(status && status->success()) << (status ? status->describe() : "running");
}

TEST_F(LauncherWindowTest, ClosingTheWindowEndsStalledRequests) {
    // The page starts two news requests to a server that never answers,
    // checks that a local command still answers, then closes the window.
    SilentServer silent;
    const std::string script = R"(const v = window.__vellora;
const report = (text) => window.webkit.messageHandlers.vellora.postMessage(JSON.stringify({kind: "report", text}));
if (v.label === "main") {
  window.addEventListener("load", async () => {
    v.invoke("fetch_news").catch(() => {});
    v.invoke("fetch_news").catch(() => {});
    const mb = await v.invoke("get_system_memory_mb");
    report("memory " + (mb > 0));
    setTimeout(() => { report("closing"); v.invoke("close_window"); }, 1000);
  });
}
)";
    start(script, {{"NEWS_LIST_URL", silent.url("/news")}});
    auto lines = wait_for({"closed main"});
    auto all = fmt::format("{}", fmt::join(lines, "\n"));
    EXPECT_TRUE(has_line(lines, "page main memory true")) << all;
    ASSERT_TRUE(has_line(lines, "closed main")) << all;
    EXPECT_GE(silent.accepted(), 1u) << "the requests were in flight when the window closed";
    ASSERT_TRUE(wait_exit()) << "the stalled requests must not keep the program alive";
    auto status = program->try_wait();
    EXPECT_TRUE(status && status->success()) << (status ? status->describe() : "running");
    EXPECT_TRUE(has_line(read_lines(report), "exited"));
}

TEST_F(LauncherWindowTest, SecondStartBringsTheFirstToTheFront) {
    if (bus_address.empty()) GTEST_SKIP() << "no dbus-daemon for a session bus";
    start(std::nullopt);
    ASSERT_TRUE(has_line(wait_for({"started"}), "started"));

    auto second = spawn_program(std::nullopt);
    std::optional<platform::ExitStatus> second_status;
    for (int i = 0; i < 600 && !second_status; ++i) {
        second_status = second->try_wait();
        if (!second_status) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!second_status) second->terminate();
    ASSERT_TRUE(second_status) << "the second start must end by itself";
    EXPECT_TRUE(second_status->success()) << second_status->describe();

    auto lines = wait_for({"handed over", "activated"});
    auto all = fmt::format("{}", fmt::join(lines, "\n"));
    EXPECT_TRUE(has_line(lines, "handed over")) << all;
    EXPECT_TRUE(has_line(lines, "activated")) << "the first instance heard of the second\n" << all;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "started"), 1) << all;
    EXPECT_FALSE(program->try_wait()) << "the first instance keeps running";
}

TEST_F(LauncherWindowTest, LinksReachThePageAtStartAndFromLaterStarts) {
    if (bus_address.empty()) GTEST_SKIP() << "no dbus-daemon for a session bus";
    const std::string script = R"(const v = window.__vellora;
const report = (text) => window.webkit.messageHandlers.vellora.postMessage(JSON.stringify({kind: "report", text}));
if (v.label === "main") v.listen("launcher://play-link", (p) => report("play-link " + JSON.stringify(p)));
)";
    start(script, {}, {"vellora://play/Vellora%20Survival"});
    auto lines = wait_for({"page main play-link {\"server\":\"Vellora Survival\"}"});
    auto all = fmt::format("{}", fmt::join(lines, "\n"));
    ASSERT_TRUE(has_line(lines, R"(page main play-link {"server":"Vellora Survival"})")) << "the page hears its own start's link\n" << all;

    // Each later start hands its link over and ends; a refused link reaches
    // the log only, whatever bytes it holds.
    const std::vector<std::pair<std::string, std::string>> later = {
        {"vellora://launch/magic", "link ignored: the link's action is not play"},
        {"vellora://play/%FF", "link ignored: the link's name is not UTF-8"},
        {"vellora://play/a\xFF b", "link ignored: the link's name has a character that must be escaped"},
        {"vellora://play/%D0%9C%D0%B0%D0%B3%D0%B8%D1%8F", "page main play-link {\"server\":\"\xD0\x9C\xD0\xB0\xD0\xB3\xD0\xB8\xD1\x8F\"}"},
    };
    for (const auto& [link, line] : later) {
        auto second = spawn_program(script, {}, {link});
        std::optional<platform::ExitStatus> status;
        for (int i = 0; i < 600 && !status; ++i) {
            status = second->try_wait();
            if (!status) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!status) second->terminate();
        ASSERT_TRUE(status && status->success()) << link << ": the later start must hand over and end";
        lines = wait_for({line});
        all = fmt::format("{}", fmt::join(lines, "\n"));
        EXPECT_TRUE(has_line(lines, line)) << link << "\n" << all;
    }
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.starts_with("page main play-link"); }), 2)
        << "only the good links reach the page\n" << all;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "activated"), 4) << "each later start brings the launcher to the front\n" << all;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "started"), 1) << all;
}

// ---- the bridge's guarantees, under each shell --------------------------------

// The page's side: its own reports go straight down the shell's channel.
constexpr const char* kPageHelpers = R"(
const v = window.__vellora;
const post = (m) => window.webkit ? window.webkit.messageHandlers.vellora.postMessage(JSON.stringify(m))
                                  : __velloraPost(JSON.stringify(m));
const report = (text) => post({kind: "report", text});
)";

constexpr const char* kSubframeScript = R"(__velloraPost(JSON.stringify({kind: "report", text: "from a subframe"}));
__velloraPost(JSON.stringify({kind: "invoke", id: 1, cmd: "close_window"}));)";

struct GuaranteeCase {
    const char* name;
    const char* script;  // the main window's page script (after kPageHelpers)
    std::vector<std::string> wanted;     // report lines; "{app}" is the app's entry address, "{server}" the fake server's
    std::vector<std::string> forbidden;  // report lines that must not appear
    bool browser_only = false;
    int pages = 1;  // documents of the main window that may say they are ready
    // Report lines of the browser shell only: the GTK shell cannot tell the
    // main frame's navigations from a frame's and opens only what a click asked for.
    std::vector<std::string> browser_also = {};
};

// What a script injected from elsewhere would do with the bridge.
constexpr const char* kEvilScript = R"((async () => {
  const post = (m) => window.webkit ? window.webkit.messageHandlers.vellora.postMessage(JSON.stringify(m))
                                    : __velloraPost(JSON.stringify(m));
  post({kind: "report", text: "evil ran"});
  const settings = await window.__vellora.invoke("load_settings");
  await window.__vellora.invoke("save_settings", {settings});
  post({kind: "report", text: "evil saved the settings"});
})();)";

const GuaranteeCase kGuarantees[] = {
    {"EventsWaitForThePageAndKeepTheirOrder",
     // Sent while the page is still loading, before it said it is ready.
     R"(const seen = [];
v.listen("test://n", (n) => { seen.push(n); if (seen.length === 3) report("events " + seen.join(",") + " after load " + loaded); });
let loaded = false;
window.addEventListener("load", () => { loaded = true; });
for (const n of [1, 2, 3]) v.emitTo("main", "test://n", n);)",
     {"page main events 1,2,3 after load true"},
     {}},
    {"AnAnswerForAReplacedPageIsDropped",
     // The first page asks for the news (which fail, slowly) and reloads;
     // the second page's first call has the same id and must get its own
     // answer (the news, later), not the first page's failure.
     R"(if (!sessionStorage.getItem("reloaded")) {
  sessionStorage.setItem("reloaded", "1");
  v.invoke("fetch_news").catch(() => {});
  setTimeout(() => location.reload(), 100);
} else {
  v.invoke("fetch_news").then(() => report("second page got its answer"), (e) => report("second page got " + e.message));
})",
     {"page main second page got its answer"},
     {},
     false,
     2},
    {"PagesStayInTheAppAndLinksGoToTheBrowser",
     R"(window.addEventListener("load", () => {
  location.assign("https://elsewhere.vellora.invalid/page");
  setTimeout(() => report("still at " + location.href), 1500);
});)",
     {"page main still at {app}"},
     {},
     false,
     1,
     {"open https://elsewhere.vellora.invalid/page"}},
    {"SubframesAndOtherOriginsHaveNoBridge",
     // A same-origin subframe and a sandboxed one (an origin of its own)
     // both find the channel and try it.
     R"(for (const sandbox of [null, "allow-scripts"]) {
  const frame = document.createElement("iframe");
  if (sandbox) frame.setAttribute("sandbox", sandbox);
  frame.srcdoc = "<script src='test-page.js'></scr" + "ipt>";
  document.body.appendChild(frame);
}
setTimeout(() => report("waited"), 1500);)",
     {"page main waited"},
     {"page main from a subframe", "closed main"},
     true},
    {"InjectedScriptsDoNotRun",
     // Neither a script from another address nor an inline one runs.
     R"(window.addEventListener("load", () => {
  for (const code of [null, 'report("inline script ran")']) {
    const script = document.createElement("script");
    if (code) script.textContent = code; else script.src = "{server}/evil.js";
    document.body.appendChild(script);
  }
  setTimeout(() => report("waited"), 1500);
});)",
     {"page main waited", "blocked main script-src-elem {server}/evil.js"},
     {"page main evil ran", "page main evil saved the settings", "page main inline script ran"}},
    {"ABlankPageIsRefused",
     R"(window.addEventListener("load", () => {
  location.assign("about:blank");
  setTimeout(() => report("still at " + location.href), 1500);
});)",
     {"page main still at {app}"},
     {"loaded main about:blank"}},
    {"GoingBackBeforeTheAppReturnsToIt",
     // The browser's window began on a local page of its own: the page goes
     // back to it, and the app comes back.
     R"(if (!sessionStorage.getItem("went back")) {
  sessionStorage.setItem("went back", "1");
  window.addEventListener("load", () => history.back());
} else {
  report("back at " + location.href);
})",
     {"page main back at {app}"},
     {},
     true,
     2},
    {"SubframesOpenNothing",
     // An external frame, and an empty one sent elsewhere later.
     R"(window.addEventListener("load", () => {
  const external = document.createElement("iframe");
  external.src = "https://elsewhere.vellora.invalid/frame";
  document.body.appendChild(external);
  const empty = document.createElement("iframe");
  document.body.appendChild(empty);
  empty.contentWindow.location.assign("https://elsewhere.vellora.invalid/later");
  setTimeout(() => report("waited"), 1500);
});)",
     {"page main waited"},
     {"open https://elsewhere.vellora.invalid/frame", "open https://elsewhere.vellora.invalid/later"}},
};

class BridgeGuaranteeTest : public LauncherWindowTest,
                            public ::testing::WithParamInterface<std::tuple<std::string, GuaranteeCase>> {};

TEST_P(BridgeGuaranteeTest, Holds) {
    const auto& [shell, c] = GetParam();
    if (c.browser_only && shell != "browser") GTEST_SKIP() << "WebKit tells the GTK shell the view's address, not the posting frame's";
    if (shell == "browser" && !platform::find_in_path("chromium")) GTEST_SKIP() << "no chromium";
    // The first news request fails after a while, later ones succeed later still.
    auto news_requests = std::make_shared<std::atomic<int>>(0);
    server.on("GET", "/news", [news_requests](const httplib::Request&, httplib::Response& res) {
        const bool first = (*news_requests)++ == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(first ? 1500 : 3000));
        res.status = first ? 500 : 200;
        res.set_content(first ? "broken" : "[]", first ? "text/plain" : "application/json");
    });
    server.text("GET", "/evil.js", 200, kEvilScript, "text/javascript");
    // The GTK shell's hidden debug console loads the page too: it stays out.
    // A subframe that loads the page's script tries the channel.
    const std::string script = std::string(kPageHelpers) + "if (window !== top) {\n" + kSubframeScript +
                               "\n} else if (v.label === 'main') {\n" +
                               replace_all(c.script, "{server}", server.url()) + "\n}";
    start(script, {{"LAUNCHER_SHELL", shell}, {"NEWS_LIST_URL", server.url("/news")}});
    const std::string app = shell == "browser" ? "https://app.vellora.invalid/index.html" : "vellora://app/index.html";
    std::vector<std::string> wanted;
    for (const auto& line : c.wanted) wanted.push_back(replace_all(replace_all(line, "{app}", app), "{server}", server.url()));
    std::vector<std::string> forbidden = c.forbidden;
    auto& browser_also = shell == "browser" ? wanted : forbidden;
    browser_also.insert(browser_also.end(), c.browser_also.begin(), c.browser_also.end());
    auto lines = wait_for(wanted);
    // Whatever was to be refused has had its chance meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    lines = read_lines(report);
    auto all = fmt::format("{}", fmt::join(lines, "\n"));
    for (const auto& line : wanted) EXPECT_TRUE(has_line(lines, line)) << line << "\n" << all;
    for (const auto& line : forbidden) EXPECT_FALSE(has_line(lines, line)) << line << "\n" << all;
    EXPECT_LE(std::count(lines.begin(), lines.end(), "ready main"), c.pages) << all;
    EXPECT_EQ(server.count("/evil.js"), 0u) << "nothing is fetched for a script from elsewhere";
    EXPECT_FALSE(fs::exists(dir.path() / ".vellora_launcher" / "settings.json")) << "no page saved the settings";
}

INSTANTIATE_TEST_SUITE_P(Shells, BridgeGuaranteeTest,
                         ::testing::Combine(::testing::Values("gtk", "browser"), ::testing::ValuesIn(kGuarantees)),
                         [](const auto& info) {
                             return std::get<0>(info.param) + "_" + std::get<1>(info.param).name;
                         });

// ---- the windows' size follows the UI's scale --------------------------------

struct ScaleCase {
    const char* name;
    bool large_screen;          // 1920x1200, else the suite's 1280x800
    std::optional<int> stored;  // uiScale in the settings file at start; none: no file
    int saved;                  // the page then saves this scale, as the UI does
    std::optional<std::pair<int, int>> mapped;  // the main page's size at start; none: as much as the screen allows
    std::pair<int, int> sized;                  // ... after the save
};

const ScaleCase kScales[] = {
    {"StartsScaledAndShrinksBack", true, 150, 100, std::pair(1620, 1020), {1080, 680}},
    {"StartsAtItsBaseSizeAndGrows", true, std::nullopt, 130, std::pair(1080, 680), {1404, 884}},
    {"StaysWithinASmallerScreen", false, 150, 80, std::nullopt, {864, 544}},
};

class WindowScaleTest : public LauncherWindowTest,
                        public ::testing::WithParamInterface<std::tuple<std::string, ScaleCase>> {
protected:
    static inline std::unique_ptr<platform::ChildProcess> large_xvfb;
    static inline std::string large_display;

    static void SetUpTestSuite() {
        LauncherWindowTest::SetUpTestSuite();
        if (xvfb) large_xvfb = start_xvfb("1920x1200", large_display);
    }

    static void TearDownTestSuite() {
        stop(large_xvfb);
        LauncherWindowTest::TearDownTestSuite();
    }
};

// "<prefix>WxH..." in the report: the size.
std::optional<std::pair<int, int>> reported_size(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const auto& line : lines) {
        if (!line.starts_with(prefix)) continue;
        int width = 0, height = 0;
        if (std::sscanf(line.c_str() + prefix.size(), "%dx%d", &width, &height) == 2) return std::pair(width, height);
    }
    return std::nullopt;
}

TEST_P(WindowScaleTest, MainWindowFollowsTheUiScale) {
    const auto& [shell, c] = GetParam();
    if (shell == "browser" && !platform::find_in_path("chromium")) GTEST_SKIP() << "no chromium";
    if (c.large_screen) {
        if (!large_xvfb) GTEST_SKIP() << "no second Xvfb";
        screen = large_display;
    }
    if (c.stored) dir.write(".vellora_launcher/settings.json", fmt::format(R"({{"uiScale":{}}})", *c.stored));
    // The UI zooms its root element before saving; the window must still
    // get the scaled size, not the scaled size scaled again.
    const std::string script = std::string(kPageHelpers) + fmt::format(R"(if (v.label === "main") {{
  window.addEventListener("load", async () => {{
    const settings = await v.invoke("load_settings");
    report("scale " + settings.uiScale);
    document.documentElement.style.zoom = String({0} / 100);
    await v.invoke("save_settings", {{settings: {{...settings, uiScale: {0}}}}});
    report("saved");
  }});
}})",
                                                                       c.saved);
    start(script, {{"LAUNCHER_SHELL", shell}});
    const std::string frame = shell == "browser" ? " frame=native" : "";
    const std::string sized = fmt::format("sized main {}x{}{}", c.sized.first, c.sized.second, frame);
    auto lines = wait_for({"page main saved", sized});
    auto all = fmt::format("{}", fmt::join(lines, "\n"));
    EXPECT_TRUE(has_line(lines, fmt::format("page main scale {}", c.stored.value_or(100)))) << all;

    auto mapped = reported_size(lines, "mapped main ");
    ASSERT_TRUE(mapped) << all;
    if (c.mapped) {
        EXPECT_EQ(*mapped, *c.mapped) << all;
    } else {
        EXPECT_LE(mapped->first, 1280) << all;
        EXPECT_LE(mapped->second, 800) << all;
        EXPECT_GT(mapped->first, 1080) << "it grew as far as the screen allows\n" << all;
        EXPECT_GT(mapped->second, 680) << "it grew as far as the screen allows\n" << all;
    }
    EXPECT_TRUE(has_line(lines, sized)) << all;
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.starts_with("sized main "); }), 1)
        << "one resize for one new scale\n" << all;
    EXPECT_FALSE(has_prefix(lines, "mapped debug-console")) << all;
    // Sizing never waits on a page still loading (the browser answers only
    // once the launcher has served that page's request).
    for (const auto& line : read_lines(dir.path() / ".vellora_launcher" / "launcher.log")) {
        EXPECT_EQ(line.find("could not size window"), std::string::npos) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Shells, WindowScaleTest,
                         ::testing::Combine(::testing::Values("gtk", "browser"), ::testing::ValuesIn(kScales)),
                         [](const auto& info) {
                             return std::get<0>(info.param) + "_" + std::get<1>(info.param).name;
                         });

// Children of `pid` that have ended and were never waited for.
std::vector<std::string> zombie_children(int pid) {
    std::vector<std::string> zombies;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        if (!std::getline(in, stat)) continue;
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        auto end = stat.rfind(')');
        if (end == std::string::npos) continue;
        std::istringstream rest(stat.substr(end + 1));
        std::string state;
        int ppid = 0;
        rest >> state >> ppid;
        if (ppid == pid && state == "Z") zombies.push_back(stat.substr(0, end + 1));
    }
    return zombies;
}

// A browser whose later starts fail instead of handing their window over to
// the running one.
constexpr const char* kNoHandOverBrowser = R"(#!/bin/sh
case " $* " in *" --remote-debugging-pipe "*) exec chromium "$@" ;; esac
exit 7
)";

struct ConsoleCase {
    const char* name;
    const char* browser;  // LAUNCHER_BROWSER's script; nullptr: chromium itself
    std::string display;  // the console's display mode
    std::string log;      // in launcher.log when the console could not be an app window
};

const ConsoleCase kConsoleCases[] = {
    {"AnAppWindow", nullptr, "standalone", ""},
    {"ABrowserWindowWhenTheBrowserTakesNoWindowOver", kNoHandOverBrowser, "browser",
     "[launcher.shell] could not open window debug-console as an app window; opening a browser window instead: "
     "no app window appeared; the browser started for it ended (exit code: 7)"},
};

class BrowserDebugConsoleTest : public LauncherWindowTest, public ::testing::WithParamInterface<ConsoleCase> {};

TEST_P(BrowserDebugConsoleTest, Opens) {
    const ConsoleCase& c = GetParam();
    if (!platform::find_in_path("chromium")) GTEST_SKIP() << "no chromium";
    // The main window opens the console; the console tells how the browser
    // shows it (an app window is "standalone", a tabbed one "browser"), then
    // asks the main window for an update check, whose log line it must hear.
    const std::string script = std::string(kPageHelpers) + R"js(
if (v.label === "main") {
  window.addEventListener("load", () => v.showDebugConsole());
  v.listen("test://console-listens", () => v.invoke("check_launcher_update"));
} else {
  const modes = ["standalone", "browser", "minimal-ui"];
  report("display " + (modes.find((m) => matchMedia("(display-mode: " + m + ")").matches) || "unknown"));
  let sawLog = false;
  v.listen("launcher://log", (line) => {
    if (!sawLog && String(line).includes("checking for an update")) { sawLog = true; report("log event"); }
  });
  v.emitTo("main", "test://console-listens", null);
})js";
    std::map<std::string, std::string> env = {{"LAUNCHER_SHELL", "browser"}};
    if (c.browser) {
        const fs::path browser = dir.write("browser.sh", c.browser);
        fs::permissions(browser, fs::perms::owner_all);
        env["LAUNCHER_BROWSER"] = browser.string();
    }
    start(script, env);
    const std::string display = "page debug-console display " + c.display;
    auto lines = wait_for({display, "page debug-console log event", "mapped debug-console 760x460 frame=native"});
    auto status = program->try_wait();
    auto all = fmt::format("program: {}\n{}", status ? status->describe() : "running", fmt::join(lines, "\n"));
    EXPECT_TRUE(has_line(lines, display)) << all;
    EXPECT_TRUE(has_line(lines, "page debug-console log event")) << all;
    EXPECT_TRUE(has_line(lines, "mapped debug-console 760x460 frame=native")) << all;
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.starts_with("page debug-console display"); }), 1)
        << "one console window\n" << all;
    EXPECT_EQ(zombie_children(program->pid()), std::vector<std::string>{});
    auto log = read_lines(dir.path() / ".vellora_launcher" / "launcher.log");
    if (c.log.empty()) {
        EXPECT_FALSE(std::any_of(log.begin(), log.end(), [](const auto& l) { return contains(l, "as an app window"); }))
            << fmt::format("{}", fmt::join(log, "\n"));
    } else {
        EXPECT_TRUE(has_line(log, c.log)) << fmt::format("{}", fmt::join(log, "\n"));
    }
    screenshot(fmt::format("browser-debug-console-{}.png", c.name));
}

INSTANTIATE_TEST_SUITE_P(Browser, BrowserDebugConsoleTest, ::testing::ValuesIn(kConsoleCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vellora::testing
