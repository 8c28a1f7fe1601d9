/*
 * Runs the app's windows inside a browser process that it starts and steers over a DevTools
 * connection. open_windows starts the process and the client; open_window then attaches to a page,
 * records it in windows_, switches on interception and the binding, and navigates to the entry
 * page. The client's handlers only post to the main thread, where on_event finds the window by
 * session and passes the event on. windows_ and closed_popups_ are guarded by mutex_, which is not
 * held across calls to the browser or the bridge: handlers work on a copy of the Window and look
 * its label up again to change it.
 */
#include "app/browser/browser_shell.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

#include "app/main_thread.hpp"
#include "app/system_dialogs.hpp"
#include "app/test_hooks.hpp"
#include "app/ui_files.hpp"
#include "core/error.hpp"
#include "platform/graphics.hpp"
#include "platform/utf8_path.hpp"
#include "services/secrets/secrets.hpp"
#include "storage/log.hpp"

namespace vellora::app::browser {
namespace {

using namespace std::chrono_literals;

// Used both to install the binding in open_window and to recognise its calls in on_binding_called,
// which drops calls under another name.
constexpr const char* kBinding = "__velloraPost";

std::string entry_url() { return std::string(kAppOrigin) + "/" + kEntryPath; }

// A window's first page: local, so nothing is fetched before interception
// is on; its title names the window until the app's page replaces it.
std::string blank_page(const std::string& title) {
    // %3C and %3E are the angle brackets of the title element. A title "Debug Console" ends up as
    // "Debug%20Console" in the address. wait_for_page compares this string exactly with the
    // address the browser reports, so both must be spelled alike.
    std::string url = "data:text/html,%3Ctitle%3E";
    for (char c : title) url += c == ' ' ? std::string("%20") : std::string(1, c);
    return url + "%3C/title%3E";
}

// Needs a url that is_app_origin_url has accepted, since it cuts off the origin's length
// unchecked. The origin followed by "/ui/app.js?v=2#top" gives "ui/app.js"; the bare origin gives
// an empty path.
std::string path_of(std::string_view url) {
    std::string_view rest = url.substr(std::string_view(kAppOrigin).size());
    if (rest.starts_with('/')) rest.remove_prefix(1);
    return std::string(rest.substr(0, rest.find_first_of("?#")));
}

// A missing or non-integer value becomes 0, which the callers also read as "none", as with a
// script context.
int as_int(const json& value, const char* key) {
    const json* v = member(value, key);
    return v && v->is_number_integer() ? v->get<int>() : 0;
}

// A missing text becomes empty, so event handlers can compare fields without checking first that
// the browser sent them.
std::string as_string(const json& value, const char* key) {
    const std::string* v = string_member(value, key);
    return v ? *v : std::string();
}

}  // namespace

// The origin must be followed by a slash or by nothing. A plain prefix test would also accept a
// longer host name that merely begins the same way, or the origin with a port added.
bool is_app_origin_url(std::string_view url) {
    std::string_view origin = kAppOrigin;
    return url.starts_with(origin) && (url.size() == origin.size() || url[origin.size()] == '/');
}

BrowserShell::BrowserShell(Options options) : options_(std::move(options)) {
    // The ports hold a plain pointer to the shell, so they may be called only while it lives. The
    // bridge exists from construction on, which lets attach run before open_windows.
    bridge_ = std::make_shared<PageBridge>(PageBridge::Ports{
        .evaluate =
            [this](const std::string& label, const std::string& script) {
                auto w = find(label);
                // No page of the app in the window (yet): nothing can receive it.
                if (!w || !w->context || !client_) return;
                // The context id ties the script to the page current at this moment. If that page
                // is replaced before the browser gets to it, the command is refused rather than
                // run in the next document.
                client_->send("Runtime.evaluate", {{"expression", script}, {"contextId", w->context}}, w->session);
            },
        .show_debug_console = [this] { show_debug_console(); },
        .open_url = [this](const std::string& url) { open_url(url); },
    });
}

BrowserShell::~BrowserShell() { close_all(); }

// ---- windows --------------------------------------------------------------------

BrowserLaunch BrowserShell::launch_for(const WindowLayout& layout) const {
    // browser_ must have been found first, which open_windows sees to. The start address carries
    // the layout's title, and by that address wait_for_page later picks out the new page.
    return {.program = browser_,
            .profile = options_.profile,
            .start_url = blank_page(layout.title),
            .width = scaled_size(layout, scale()).width,
            .height = scaled_size(layout, scale()).height,
            .debug_port = options_.debug_port,
            .software_rendering = platform::renders_in_software()};
}

void BrowserShell::open_windows() {
    browser_ = find_browser();
    const BrowserLaunch launch = launch_for(main_window_layout());
    log_debugf("[launcher.shell] starting {} for the app windows", platform::path_text(launch.program));
    process_ = BrowserProcess::start(launch);
    client_ = std::make_unique<DevToolsClient>(process_->take_to_browser(), process_->take_from_browser());
    // A weak pointer, because the client belongs to the shell: a shared one in its handlers would
    // keep both alive for good. It also turns events still queued after the shell's end into
    // nothing. weak_from_this needs the shell to be owned by a shared_ptr.
    std::weak_ptr<BrowserShell> weak = weak_from_this();
    // Both handlers are called on the client's reader thread and do no more than post. Handling an
    // event there could reach a blocking call, whose answer that same thread would have to read.
    client_->start(
        [weak](const DevToolsEvent& event) {
            post_to_main([weak, event] {
                if (auto self = weak.lock()) self->on_event(event);
            });
        },
        [weak](const Error& why) {
            post_to_main([weak, why] {
                if (auto self = weak.lock()) self->on_browser_gone(why);
            });
        });

    with_context("the browser did not open the launcher window", [&] {
        // Switches on the events about targets being created, changed and destroyed. on_popup and
        // on_target_gone depend on them.
        client_->call("Target.setDiscoverTargets", {{"discover", true}});
        // The same for browsers that ignore the switch; older ones know no such permission.
        try {
            client_->call("Browser.setPermission", {{"permission", {{"name", "local-network-access"}}},
                                                    {"setting", "granted"},
                                                    {"origin", kAppOrigin}});
        } catch (const std::exception& e) {
            log_debugf("[launcher.shell] {}", chain_text(e));
        }
        // The app window's page appears shortly after the browser starts.
        open_window(main_window_layout(), wait_for_page(launch.start_url, *process_, 20s));
    });
}

// Asks for the list of targets every 50 ms and takes the first page with exactly this address that
// no entry of windows_ holds. A failing call ends the wait at once with its exception.
std::string BrowserShell::wait_for_page(const std::string& url, BrowserProcess& opener, std::chrono::seconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    bool ended = false;
    for (;;) {
        for (const json& info : client_->call("Target.getTargets").value("targetInfos", json::array())) {
            const std::string target = as_string(info, "targetId");
            if (as_string(info, "type") != "page" || as_string(info, "url") != url) continue;
            std::lock_guard lock(mutex_);
            // Another window's first page has another title: only a window
            // opened for the same layout before (and then given up) can match.
            if (std::none_of(windows_.begin(), windows_.end(), [&](const auto& w) { return w.second.target == target; })) {
                return target;
            }
        }
        const auto now = std::chrono::steady_clock::now();
        if (!ended && opener.wait_exit(0)) {
            // Once the start has ended, its window follows at once or never.
            ended = true;
            // This can only bring the deadline forward. With a limit of 20 s, an opener that ends
            // after 1 s leaves time until second 4; one that ends after 19 s still leaves only
            // until second 20.
            deadline = std::min(deadline, now + 3s);
        }
        // Checked after the list has been read, so a page that appeared during the last pause is
        // still found.
        if (now > deadline) {
            auto status = opener.exit_status();
            if (status) fail("no app window appeared; the browser started for it ended ({})", status->describe());
            fail("no app window appeared within {} s", limit.count());
        }
        std::this_thread::sleep_for(50ms);
    }
}

std::optional<std::string> BrowserShell::request_app_window(const WindowLayout& layout) {
    try {
        const BrowserLaunch launch = launch_for(layout);
        // Kept in a local until the wait is over, because wait_for_page watches it for an early
        // end. If anything here throws, the empty result makes open_window create the window over
        // DevTools instead.
        auto request = BrowserProcess::request_window(launch);
        return wait_for_page(launch.start_url, *request, 10s);
    } catch (const std::exception& e) {
        log_debugf("[launcher.shell] could not open window {} as an app window; opening a browser window instead: {}",
                   layout.label, chain_text(e));
        return std::nullopt;
    }
}

// Each step builds on the one before: the target gives the session, the session carries the page's
// commands, and everything the app page relies on is in place before the navigation at the end. A
// refused or unanswered call throws and leaves the remaining steps undone.
void BrowserShell::open_window(const WindowLayout& layout, const std::optional<std::string>& existing) {
    const std::string& label = layout.label;
    Window w;
    w.label = label;
    w.layout = &layout;
    w.target = existing ? *existing
                        : as_string(client_->call("Target.createTarget",
                                                  {{"url", blank_page(layout.title)}, {"newWindow", true}}),
                                    "targetId");
    // With "flatten" the page's messages travel over the same connection, marked with the session
    // id. on_event uses that id to find the window.
    w.session = as_string(client_->call("Target.attachToTarget", {{"targetId", w.target}, {"flatten", true}}),
                          "sessionId");
    w.window_id = as_int(client_->call("Browser.getWindowForTarget", {{"targetId", w.target}}), "windowId");
    {
        // Stored before the page's events are switched on below: on_event drops an event whose
        // session it cannot find.
        std::lock_guard lock(mutex_);
        windows_[label] = w;
    }
    bridge_->add_window(label);

    const std::string& s = w.session;
    // Page events report navigations to on_navigated; the Runtime events enabled next report
    // script contexts and binding calls.
    client_->call("Page.enable", json::object(), s);
    client_->call("Runtime.enable", json::object(), s);
    // Every request of the app's origin is served from memory; documents of
    // any other origin are caught too, so that navigating away is refused.
    json patterns = json::array({{{"urlPattern", std::string(kAppOrigin) + "/*"}},
                                 {{"urlPattern", "*"}, {"resourceType", "Document"}}});
    // From here on the browser holds each matching request until on_request answers it. This has
    // to precede the navigation, as the app's origin exists only through these answers.
    client_->call("Fetch.enable", {{"patterns", patterns}}, s);
    client_->call("Runtime.addBinding", {{"name", kBinding}}, s);
    // Applies only to documents created after this command, so it too must come before the
    // navigation.
    client_->call("Page.addScriptToEvaluateOnNewDocument", {{"source", bridge_script(label, kNativeFrame)}}, s);
    fit_to_scale(w, true);
    // Its answer comes only once the navigation commits, which needs the
    // intercepted request answered first: not waited for.
    client_->send("Page.navigate", {{"url", entry_url()}}, s);
}

// Any failure here is logged and the window stays as it is, since a wrong size is no reason to
// lose the window. The calls wait for the browser, so this must not run on the client's reader
// thread.
void BrowserShell::fit_to_scale(const Window& w, bool opening) {
    // The outer size that gives the page its size depends on the browser's
    // frame: measure the page and correct the window by the difference. The
    // UI's zoom on its root element leaves the page's inner size as it is.
    try {
        // The order of the values in the expression fixes the indexes below: inner size first,
        // then the work area's left, top, width and height. If the page returns no such array,
        // at() throws and the sizing is given up.
        auto measure = [&] {
            json r = client_->call(
                "Runtime.evaluate",
                {{"expression", "[innerWidth, innerHeight, screen.availLeft, screen.availTop, screen.availWidth, "
                                "screen.availHeight]"},
                 {"returnByValue", true}},
                w.session);
            const json& v = r["result"]["value"];
            auto at = [&](std::size_t i) { return v.at(i).get<int>(); };
            return std::pair<WindowSize, std::array<int, 4>>({at(0), at(1)}, {at(2), at(3), at(4), at(5)});
        };
        const WindowSize wanted = scaled_size(*w.layout, scale());
        const auto [inner, area] = measure();
        const auto [area_left, area_top, area_width, area_height] = area;
        json bounds = client_->call("Browser.getWindowBounds", {{"windowId", w.window_id}})["bounds"];
        const std::string state = as_string(bounds, "windowState");
        // A maximised, minimised or full screen window was put in that state on purpose or by the
        // system, and its bounds are not those of a normal window. A missing state counts as
        // normal.
        if (!state.empty() && state != "normal") {
            log_debugf("[launcher.shell] window {} is {}: it keeps its size", w.label, state);
            return;
        }
        // The difference between outer and inner size is the frame. Say 800x600 is wanted and the
        // window measures 800x600 outside but 784x561 inside: the new outer size is 800 + 800 -
        // 784 = 816 by 600 + 600 - 561 = 639, before the limit to the work area.
        const WindowSize outer = fit_within({as_int(bounds, "width") + wanted.width - inner.width,
                                             as_int(bounds, "height") + wanted.height - inner.height},
                                            {area_width, area_height});
        const bool resized = outer.width != as_int(bounds, "width") || outer.height != as_int(bounds, "height");
        if (resized) {
            json target = {{"width", outer.width}, {"height", outer.height}};
            // A window that grew past the work area's edge moves back in.
            if (area_width > 0 && area_height > 0) {
                // In a work area from 0 to 1920, a window 816 wide at left 1500 moves to 1920 -
                // 816 = 1104. The outer max puts the near edge first, so the window never starts
                // left of or above the work area. When the area is unknown, no position is sent.
                target["left"] = std::max(area_left, std::min(as_int(bounds, "left"), area_left + area_width - outer.width));
                target["top"] = std::max(area_top, std::min(as_int(bounds, "top"), area_top + area_height - outer.height));
            }
            client_->call("Browser.setWindowBounds", {{"windowId", w.window_id}, {"bounds", target}});
        }
        if (test_hooks::enabled() && (opening || resized)) {
            // The window system takes a moment to apply the bounds.
            std::this_thread::sleep_for(100ms);
            WindowSize got = measure().first;
            // Waits for the size to differ from the old one rather than to equal the wanted one,
            // since the window system may grant another size. After 20 rounds of 50 ms, one
            // second, it reports what it has.
            for (int i = 0; resized && got == inner && i < 20; ++i) {
                std::this_thread::sleep_for(50ms);
                got = measure().first;
            }
            test_hooks::report(fmt::format("{} {} {}x{} frame=native", opening ? "mapped" : "sized", w.label, got.width,
                                           got.height));
        }
    } catch (const std::exception& e) {
        log_debugf("[launcher.shell] could not size window {}: {}", w.label, chain_text(e));
    }
}

// Reuses the console window if there is one and opens it otherwise. Errors end here in the log, so
// the page that asked for the console is not told of them.
void BrowserShell::show_debug_console() {
    if (!has_window(shell::kDebugConsoleWindow)) {
        try {
            open_window(debug_console_layout(), request_app_window(debug_console_layout()));
        } catch (const std::exception& e) {
            log_debugf("[launcher.shell] could not open the debug console: {}", chain_text(e));
            return;
        }
    }
    try {
        // Show comes first because it sets the window's state to normal, which brings back a
        // minimised console before it gets the focus.
        window(shell::kDebugConsoleWindow, shell::WindowOp::Show);
        window(shell::kDebugConsoleWindow, shell::WindowOp::Focus);
    } catch (const std::exception& e) {
        log_debugf("[launcher.shell] could not show the debug console: {}", chain_text(e));
    }
}

// May be called again, as the destructor does: a second run finds no client and nothing left to
// clear.
void BrowserShell::close_all() {
    if (client_ && !client_->closed()) {
        try {
            client_->call("Browser.close");
        } catch (const std::exception&) {
            // Gone already, or ended below.
        }
    }
    // The client goes before the process. Its destructor joins the reader thread and fails the
    // commands still waiting, so nothing uses the connection when the process object is destroyed.
    client_.reset();
    process_.reset();
    std::lock_guard lock(mutex_);
    windows_.clear();
}

// Returns a copy, so the caller can talk to the browser without holding the lock. The copy does
// not follow later changes; code that alters a window must look up the entry itself.
std::optional<BrowserShell::Window> BrowserShell::find(std::string_view label) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return std::nullopt;
    return it->second;
}

// on_event is the only caller and has already dealt with events that have no session, so an empty
// id is not searched for here.
std::optional<BrowserShell::Window> BrowserShell::find_by_session(const std::string& session) const {
    std::lock_guard lock(mutex_);
    for (const auto& [label, w] : windows_) {
        if (w.session == session) return w;
    }
    return std::nullopt;
}

// ---- Shell ----------------------------------------------------------------------

void BrowserShell::scale_windows(std::uint32_t percent) {
    // The new scale holds at once, on the calling thread; the windows follow when the posted task
    // runs, and fit_to_scale reads the scale then. Two quick changes may therefore both be fitted
    // to the second value.
    set_scale(percent);
    // On the main thread, after any window still opening.
    std::weak_ptr<BrowserShell> weak = weak_from_this();
    post_to_main([weak] {
        auto self = weak.lock();
        if (!self || !self->client_) return;
        // Copied first, so that the lock is not held during the round trips to the browser. A
        // window closed in between only makes its own fitting fail, which fit_to_scale logs.
        std::vector<Window> windows;
        {
            std::lock_guard lock(self->mutex_);
            for (const auto& [label, w] : self->windows_) windows.push_back(w);
        }
        for (const auto& w : windows) self->fit_to_scale(w, false);
    });
}

void BrowserShell::emit(std::string_view target, std::string_view event, const ordered_json& payload) {
    bridge_->emit(target, event, payload);
}

bool BrowserShell::has_window(std::string_view label) const {
    std::lock_guard lock(mutex_);
    return windows_.find(label) != windows_.end();
}

void BrowserShell::window(std::string_view label, shell::WindowOp op) {
    auto w = find(label);
    if (!w || !client_) fail("window {} not found", label);
    // Waits for the answer, so a refusal by the browser reaches the caller as an exception.
    auto state = [&](const char* name) {
        client_->call("Browser.setWindowBounds", {{"windowId", w->window_id}, {"bounds", {{"windowState", name}}}});
    };
    switch (op) {
        case shell::WindowOp::Show: state("normal"); break;
        // While the game runs the launcher stays in the task bar, minimised:
        // the browser has no hidden state for a window.
        case shell::WindowOp::Hide: state("minimized"); break;
        case shell::WindowOp::Minimize: state("minimized"); break;
        case shell::WindowOp::Focus: client_->call("Target.activateTarget", {{"targetId", w->target}}); break;
        // Not waited for: the call may come from the window's own page.
        case shell::WindowOp::Close: client_->send("Target.closeTarget", {{"targetId", w->target}}); break;
        // The system's frame moves the window.
        case shell::WindowOp::Drag: break;
    }
}

// The dialog runs on the main thread, and the caller gets the result once the user has finished
// with it.
std::optional<std::string> BrowserShell::pick_folder(const std::optional<std::string>& start) {
    return on_main<std::optional<std::string>>([start] { return choose_folder(nullptr, start); });
}

// The binding port, refused navigations and pop-ups all hand their addresses to this method, so
// the check on what may leave the app sits in this one place. The address is shown later, on the
// main thread.
void BrowserShell::open_url(const std::string& url) {
    if (!may_open_in_browser(url)) return;
    post_to_main([url] { show_uri(nullptr, url); });
}

// ---- events from the browser ----------------------------------------------------

void BrowserShell::on_event(const DevToolsEvent& event) {
    const json& p = event.params;
    // Events without a session concern the browser as a whole, here its targets; those with one
    // belong to a page.
    if (event.session.empty()) {
        if (event.method == "Target.targetDestroyed") {
            // A closing window can bring both this event and the detached one. Whichever comes
            // second finds no entry and changes nothing.
            on_target_gone(as_string(p, "targetId"));
        } else if (event.method == "Target.detachedFromTarget") {
            on_target_gone(as_string(p, "targetId"));
        } else if (event.method == "Target.targetCreated" || event.method == "Target.targetInfoChanged") {
            // Changes matter as well as creations: a new pop-up may start without a useful address
            // and get its real one only afterwards.
            on_popup(p.value("targetInfo", json::object()));
        }
        return;
    }
    // The copy shows the window as it was before this event, which on_navigated relies on. Late
    // events of a window already removed are dropped here.
    auto w = find_by_session(event.session);
    if (!w) return;
    if (event.method == "Fetch.requestPaused") {
        on_request(*w, p);
    } else if (event.method == "Runtime.executionContextCreated") {
        on_context_created(*w, p.value("context", json::object()));
    } else if (event.method == "Runtime.executionContextDestroyed" || event.method == "Runtime.executionContextsCleared") {
        // The "cleared" event names no context, so the value is 0 and any context is forgotten.
        // Otherwise only a match counts: with context 7 recorded, the end of context 9, say a
        // subframe's, changes nothing.
        const int gone = as_int(p, "executionContextId");
        std::lock_guard lock(mutex_);
        auto it = windows_.find(w->label);
        if (it != windows_.end() && (gone == 0 || gone == it->second.context)) it->second.context = 0;
    } else if (event.method == "Runtime.bindingCalled") {
        on_binding_called(*w, p);
    } else if (event.method == "Page.frameNavigated") {
        const json frame = p.value("frame", json::object());
        // The target id is also the id of the main frame, so navigations of subframes are passed
        // over.
        if (as_string(frame, "id") == w->target) on_navigated(*w, as_string(frame, "url"));
    } else if (event.method == "Inspector.targetCrashed") {
        log_page_reload(w->label, "");
        client_->send("Page.navigate", {{"url", entry_url()}}, w->session);
    }
}

// Each path through this method answers the request, because a paused request without an answer
// would keep the page waiting. Bodies are sent in base64, as the protocol demands.
void BrowserShell::on_request(const Window& w, const json& params) {
    const std::string id = as_string(params, "requestId");
    const std::string url = as_string(params.value("request", json::object()), "url");
    if (is_app_origin_url(url)) {
        const std::string path = path_of(url);
        if (auto file = app_file(path)) {
            std::string_view bytes(static_cast<const char*>(file->data), file->size);
            // An empty path, the bare origin, has no file ending to go by, so its type is taken
            // from the entry page. "no-store" keeps the browser from putting app files in its
            // cache, where they could outlast the build they came from.
            client_->send("Fetch.fulfillRequest",
                          {{"requestId", id},
                           {"responseCode", 200},
                           {"responseHeaders",
                            json::array({{{"name", "Content-Type"}, {"value", content_type_for(path.empty() ? kEntryPath : path)}},
                                         {{"name", "Content-Security-Policy"}, {"value", content_security_policy()}},
                                         {{"name", "Cache-Control"}, {"value", "no-store"}}})},
                           {"body", services::secrets::base64_encode(bytes)}},
                          w.session);
        } else {
            client_->send("Fetch.fulfillRequest",
                          {{"requestId", id},
                           {"responseCode", 404},
                           {"responseHeaders", json::array({{{"name", "Content-Type"}, {"value", "text/plain"}}})},
                           {"body", services::secrets::base64_encode(path + " not found")}},
                          w.session);
        }
        return;
    }
    // Nothing else is shown inside the app. "No content" leaves the current
    // page in place, where a failed request would show an error page.
    client_->send("Fetch.fulfillRequest", {{"requestId", id}, {"responseCode", 204}, {"responseHeaders", json::array()}},
                  w.session);
    test_hooks::report("refused navigation " + w.label);
    // Only a navigation of the whole window is passed on to the default browser. A subframe that
    // tries to load a foreign document is refused and nothing opens.
    if (as_string(params, "frameId") == w.target && is_external_url(url)) open_url(url);
}

void BrowserShell::on_navigated(const Window& w, const std::string& url) {
    test_hooks::report("loaded " + w.label + " " + url);
    const bool on_app = is_app_origin_url(url);
    {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(w.label);
        if (it == windows_.end()) return;
        // on_context_created tests on_app, so this must be stored before the new page's context is
        // handled. had_app stays true once set.
        it->second.on_app = on_app;
        it->second.had_app = it->second.had_app || on_app;
    }
    // had_app comes from the copy made before this navigation. The blank first page finds it false
    // and is left alone; the app's page returns through on_app; a foreign document after that
    // finds it true and is replaced.
    if (on_app || !w.had_app) return;
    // A document no request was made for (going back to the window's first
    // page, say) replaced the app: it gets no bridge, and the app comes back.
    test_hooks::report("refused navigation " + w.label);
    log_debugf("[launcher.shell] window {} left the app; loading it again", w.label);
    client_->send("Page.navigate", {{"url", entry_url()}}, w.session);
}

void BrowserShell::on_context_created(const Window& w, const json& context) {
    const json aux = context.value("auxData", json::object());
    const json* is_default = member(aux, "isDefault");
    // Only the app page's own world in the window's main frame speaks to the
    // core; about:blank inherits the app's origin, so the frame's address counts too.
    if (!w.on_app || as_string(aux, "frameId") != w.target || !is_default || !is_default->is_boolean() ||
        !is_default->get<bool>() || as_string(context, "origin") != kAppOrigin) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(w.label);
        if (it == windows_.end()) return;
        // From now on this is the one context whose binding calls are accepted and into which the
        // bridge's scripts are sent.
        it->second.context = as_int(context, "id");
    }
    // Called with the lock released: when the bridge evaluates a script, the port goes through
    // find, which takes the same mutex.
    bridge_->page_started(w.label);
}

void BrowserShell::on_binding_called(const Window& w, const json& params) {
    if (as_string(params, "name") != kBinding) return;
    const int context = as_int(params, "executionContextId");
    // Zero needs its own test. A call without a context id reads as 0, and a window without an app
    // page also holds 0, so comparison alone would let that call through.
    if (context == 0 || context != w.context) {
        // A subframe, another world or another origin: no access to the core.
        test_hooks::report(fmt::format("refused call {} (context {}, app page {})", w.label, context, w.context));
        log_debugf("[launcher.shell] refused a bridge call from outside the app page of window {}", w.label);
        return;
    }
    bridge_->on_message(w.label, as_string(params, "payload"));
}

// Targets that are no window, such as closed pop-ups, leave the label empty and are ignored.
void BrowserShell::on_target_gone(const std::string& target) {
    std::string label;
    {
        std::lock_guard lock(mutex_);
        for (auto it = windows_.begin(); it != windows_.end(); ++it) {
            if (it->second.target == target) {
                label = it->first;
                windows_.erase(it);
                break;
            }
        }
    }
    if (label.empty()) return;
    // Comes after the entry is erased and the lock released, so has_window already answers false
    // for this label.
    window_gone(*bridge_, label);
}

void BrowserShell::on_popup(const json& info) {
    const std::string opener = as_string(info, "openerId");
    const std::string target = as_string(info, "targetId");
    const std::string url = as_string(info, "url");
    // A page without an opener was not opened by another page. An empty or blank address is not
    // judged yet; the change event that brings the real one leads here again.
    if (as_string(info, "type") != "page" || opener.empty() || url.empty() || url == "about:blank") return;
    {
        std::lock_guard lock(mutex_);
        bool ours = false;
        for (const auto& [label, w] : windows_) {
            if (w.target == target) return;
            ours = ours || w.target == opener;
        }
        // Only pop-ups opened by the app's windows are closed. insert reports false for a target
        // seen before, so several change events for one pop-up close it and open its link just
        // once.
        if (!ours || !closed_popups_.insert(target).second) return;
    }
    // No pop-up windows: web links go to the default browser.
    client_->send("Target.closeTarget", {{"targetId", target}});
    if (is_external_url(url)) open_url(url);
}

// The windows cannot outlive the browser, so losing it ends the main loop too, unless that has
// ended already.
void BrowserShell::on_browser_gone(const Error& why) {
    log_debugf("[launcher.shell] the browser went away: {}", why.chain_text());
    test_hooks::report("browser gone");
    std::vector<std::string> labels;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [label, w] : windows_) labels.push_back(label);
        windows_.clear();
    }
    // The labels were copied so that the bridge is told without the lock held and after the
    // windows are gone from the map.
    for (const auto& label : labels) bridge_->remove_window(label);
    if (!loop_ended()) quit_main_loop();
}

}  // namespace vellora::app::browser
