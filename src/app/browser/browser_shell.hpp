#pragma once
// The desktop shell on a Chromium-based browser (Chromium, Chrome, Edge):
// each window of the app is an app window of a browser the launcher starts
// and drives over the DevTools protocol. The UI is served from memory by
// request interception at https://app.vellora.invalid/, the bridge is a
// DevTools binding plus script evaluation, and the windows keep the
// system's frame (the bridge tells the UI: frame "native").
//
// Shell methods may be called from any thread: window state is behind a
// mutex and the DevTools client is thread-safe. Events from the browser and
// everything that touches the page bridge run on the main thread.
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "app/browser/browser_process.hpp"
#include "app/browser/devtools_client.hpp"
#include "app/desktop_shell.hpp"
#include "app/page_bridge.hpp"

namespace vellora::app::browser {

inline constexpr const char* kAppOrigin = "https://app.vellora.invalid";

// True for an address of the app's own pages.
bool is_app_origin_url(std::string_view url);

class BrowserShell : public DesktopShell, public std::enable_shared_from_this<BrowserShell> {
public:
    struct Options {
        std::filesystem::path profile;   // the browser's private profile folder
        std::optional<int> debug_port;  // test hook: DevTools also on 127.0.0.1
    };

    explicit BrowserShell(Options options);
    ~BrowserShell() override;

    void attach(lib::Dispatcher* dispatcher) override { bridge_->attach(dispatcher, weak_from_this()); }
    void open_windows() override;
    void close_all() override;

    void emit(std::string_view target, std::string_view event, const ordered_json& payload) override;
    bool has_window(std::string_view label) const override;
    void window(std::string_view label, shell::WindowOp op) override;
    std::optional<std::string> pick_folder(const std::optional<std::string>& start) override;
    void open_url(const std::string& url) override;
    void scale_windows(std::uint32_t percent) override;

private:
    struct Window {
        std::string label;
        const WindowLayout* layout = nullptr;
        std::string target;    // also the id of its main frame
        std::string session;
        int window_id = 0;     // the browser's window
        int context = 0;       // the app page's script context, 0 when none
        bool on_app = false;   // the main frame shows a page of the app
        bool had_app = false;  // ... and has shown one before
    };

    std::optional<Window> find(std::string_view label) const;
    std::optional<Window> find_by_session(const std::string& session) const;
    BrowserLaunch launch_for(const WindowLayout& layout) const;
    // The page target at `url` that is no window yet, once the browser
    // `opener` started has shown it; throws when it has not within `limit`
    // (or soon after `opener` has ended).
    std::string wait_for_page(const std::string& url, BrowserProcess& opener, std::chrono::seconds limit);
    // Opens an app window for `layout` in the running browser: its page
    // target, or nullopt (with the reason logged) when that failed.
    std::optional<std::string> request_app_window(const WindowLayout& layout);
    // Only the label, title and size of `layout` apply: the browser draws the
    // frame. Without a target, a new window is made over DevTools.
    void open_window(const WindowLayout& layout, const std::optional<std::string>& target);
    // Gives the page of `w` its layout's size at the UI's scale, the window
    // staying within the screen's work area; a maximised, minimised or full
    // screen window keeps its size. `opening`: the window is new.
    void fit_to_scale(const Window& w, bool opening);
    void show_debug_console();

    void on_event(const DevToolsEvent& event);  // main thread
    void on_request(const Window& w, const json& params);
    void on_context_created(const Window& w, const json& context);
    void on_navigated(const Window& w, const std::string& url);
    void on_binding_called(const Window& w, const json& params);
    void on_target_gone(const std::string& target);
    void on_popup(const json& info);
    void on_browser_gone(const Error& why);

    Options options_;
    std::filesystem::path browser_;  // the program, once found
    std::shared_ptr<PageBridge> bridge_;
    std::unique_ptr<BrowserProcess> process_;
    std::unique_ptr<DevToolsClient> client_;

    mutable std::mutex mutex_;
    std::map<std::string, Window, std::less<>> windows_;
    std::set<std::string> closed_popups_;
};

}  // namespace vellora::app::browser
