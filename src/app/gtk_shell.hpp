#pragma once
// The desktop shell: the windows "main" and "debug-console", each a GTK
// window holding one web view, and the bridge between their pages and the
// core (docs/bridge.md). Everything touching GTK or WebKit runs on the main
// thread; the Shell methods may be called from any thread and go through
// post_to_main.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "app/desktop_shell.hpp"
#include "app/page_bridge.hpp"
#include "lib/dispatcher.hpp"
#include "shell/shell.hpp"

namespace vellora::app {

class GtkShell : public DesktopShell, public std::enable_shared_from_this<GtkShell> {
public:
    // `automation`: the program was started by a WebDriver (--automation);
    // WebKit then lets the driver take the main window's web view.
    explicit GtkShell(bool automation = false);
    ~GtkShell() override;

    // Commands arrive through this dispatcher once the core is up.
    void attach(lib::Dispatcher* dispatcher) override { bridge_->attach(dispatcher, weak_from_this()); }

    // Main thread only.
    void open_windows() override;
    void create_window(const WindowLayout& layout);
    // Destroys the windows still open (the loop has ended).
    void close_all() override;

    void emit(std::string_view target, std::string_view event, const ordered_json& payload) override;
    bool has_window(std::string_view label) const override;
    void window(std::string_view label, shell::WindowOp op) override;
    std::optional<std::string> pick_folder(const std::optional<std::string>& start) override;
    void open_url(const std::string& url) override;
    void scale_windows(std::uint32_t percent) override;

private:
    struct Window {
        GtkShell* owner = nullptr;
        std::string label;
        const WindowLayout* layout = nullptr;
        GtkWidget* widget = nullptr;
        WebKitWebView* view = nullptr;
        GdkEvent* last_press = nullptr;
        WindowSize reported;  // test hooks: the page's size last reported
    };

    Window* find(std::string_view label);
    void run_window_op(const std::string& label, shell::WindowOp op);
    void show_debug_console();
    // The layout's size at the UI's scale, within the work area of the
    // window's monitor; a maximised window keeps its size.
    void fit_to_scale(Window& w);
    void forget(GtkWidget* widget);

    static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer data);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data);
    static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data);
    static gboolean on_map(GtkWidget*, GdkEvent*, gpointer data);
    static void on_view_allocated(GtkWidget*, GdkRectangle* allocation, gpointer data);
    static void on_destroy(GtkWidget*, gpointer data);
    static WebKitWebView* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data);
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data);
    static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data);
    static void on_automation_close(WebKitWebView*, gpointer data);

    std::shared_ptr<PageBridge> bridge_;
    WebKitWebContext* context_ = nullptr;
    bool automation_ = false;
    bool software_ = false;  // no GPU: no accelerated compositing
    std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;  // main thread only

    mutable std::mutex labels_mutex_;
    std::set<std::string, std::less<>> labels_;  // mirror of windows_ for other threads
};

// Addresses a WebDriver may open in the main window besides the app's own
// pages (it starts sessions on an empty page).
bool is_automation_url(std::string_view url);

}  // namespace vellora::app
