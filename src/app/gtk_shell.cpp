/*
 * Runs the app's windows as GTK top-level windows, each holding one WebKit view of the app's page.
 * A page's messages pass through on_script_message() to the PageBridge, which reaches back into a
 * page by having a script evaluated in the view of a named window. Window records live in
 * windows_, which has no lock, so requests are handed to the main thread; labels_ repeats the
 * names under a mutex for has_window(). Whatever destroys a window, its destroy signal leads to
 * forget(), which drops the record and calls window_gone().
 */
#include "app/gtk_shell.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/app_scheme.hpp"
#include "app/embedded.hpp"
#include "app/main_thread.hpp"
#include "app/system_dialogs.hpp"
#include "app/test_hooks.hpp"
#include "core/error.hpp"
#include "core/strings.hpp"
#include "core/version.hpp"
#include "platform/graphics.hpp"
#include "storage/log.hpp"

namespace vellora::app {
namespace {

// The same name is spelled out in the script-message-received signal in create_window(); the two
// must stay equal or no message arrives.
constexpr const char* kHandler = "vellora";

void set_icon(GtkWindow* window) {
    const EmbeddedFile* png = find_file(own_files(), "icon.png");
    if (!png) return;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) return;
    if (gdk_pixbuf_loader_write(loader, png->data, png->size, nullptr) && gdk_pixbuf_loader_close(loader, nullptr)) {
        // The pixbuf belongs to the loader. The window takes its own reference, so the loader can
        // be released below.
        if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_icon(window, pixbuf);
    } else {
        gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
}

// A web view that asks for no size of its own. WebKit asks for the size of
// the page it shows, which fills whatever the view is given: a window the
// player cannot resize takes its content's size, so it could grow but never
// shrink. This view's size is its size request alone.
struct VelloraSizedView {
    // GObject casts between a type and its parent by address, so the parent has to be the first
    // member, here and in the class struct.
    WebKitWebView parent;
};
struct VelloraSizedViewClass {
    WebKitWebViewClass parent_class;
};
// Generates vellora_sized_view_get_type(), which create_window() uses, and expects the class_init
// and init functions below under exactly these names.
G_DEFINE_TYPE(VelloraSizedView, vellora_sized_view, WEBKIT_TYPE_WEB_VIEW)

void no_size(GtkWidget*, gint* minimum, gint* natural) { *minimum = *natural = 0; }
void no_size_for(GtkWidget*, gint, gint* minimum, gint* natural) { *minimum = *natural = 0; }

// GTK may ask for a size in any of these four ways, so all are replaced. With 0 as the answer, the
// size request set in fit_to_scale() decides: a request of 1080x680 makes the view ask for just
// that.
void vellora_sized_view_class_init(VelloraSizedViewClass* type) {
    auto* widget = GTK_WIDGET_CLASS(type);
    widget->get_preferred_width = no_size;
    widget->get_preferred_height = no_size;
    widget->get_preferred_width_for_height = no_size_for;
    widget->get_preferred_height_for_width = no_size_for;
}

// Nothing to set up, but G_DEFINE_TYPE refers to this function, so it has to exist.
void vellora_sized_view_init(VelloraSizedView*) {}

// The work area of the monitor showing `widget`, or the main monitor's
// before it is shown; empty when no monitor is known.
GdkRectangle work_area(GtkWidget* widget) {
    GdkDisplay* display = gtk_widget_get_display(widget);
    GdkWindow* shown = gtk_widget_get_window(widget);
    GdkMonitor* monitor = shown ? gdk_display_get_monitor_at_window(display, shown) : nullptr;
    if (!monitor) monitor = gdk_display_get_primary_monitor(display);
    // Some display systems name no primary monitor; the first one listed stands in.
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    // Stays all zero without a monitor, which fit_within() takes as "no limit".
    GdkRectangle area{};
    if (monitor) gdk_monitor_get_workarea(monitor, &area);
    return area;
}

}  // namespace

// The match is exact, and on_decide_policy() asks only when automation is on, so in a normal run
// this address is refused like others outside the app.
bool is_automation_url(std::string_view url) { return url == "about:blank"; }

GtkShell::GtkShell(bool automation) : automation_(automation) {
    // The ports keep a plain this: shared_from_this() does not work inside a constructor, and an
    // owning pointer held by the shell's own bridge would keep both alive forever.
    bridge_ = std::make_shared<PageBridge>(PageBridge::Ports{
        .evaluate =
            [this](const std::string& label, const std::string& script) {
                // A script for a window that has been closed is dropped silently.
                if (Window* w = find(label)) {
                    webkit_web_view_evaluate_javascript(w->view, script.c_str(), static_cast<gssize>(script.size()),
                                                        nullptr, nullptr, nullptr, nullptr, nullptr);
                }
            },
        .show_debug_console = [this] { show_debug_console(); },
        .open_url = [this](const std::string& url) { open_url(url); },
    });
    context_ = webkit_web_context_new();
    // Has to come before any view loads kEntryUrl from this context.
    register_app_scheme(context_);
    software_ = platform::renders_in_software();
    if (software_) log_debugf("[launcher.shell] software rendering: pages are painted without compositing");
    if (automation_) {
        // Must be set before the first web view exists.
        webkit_web_context_set_automation_allowed(context_, TRUE);
        g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
        log_debugf("[launcher.shell] WebDriver automation allowed");
    }
}

GtkShell::~GtkShell() {
    // Each record owns a copy of its last mouse press, which nothing else frees.
    for (auto& [label, w] : windows_) {
        if (w->last_press) gdk_event_free(w->last_press);
    }
    if (context_) {
        // Others may still hold a reference to the context after ours is released, so its signal
        // must no longer lead to this shell.
        g_signal_handlers_disconnect_by_data(context_, this);
        g_object_unref(context_);
    }
}

// ---- windows ------------------------------------------------------------------

void GtkShell::create_window(const WindowLayout& layout) {
    // Signals below get the record's address as their data. Moving the unique_ptr into windows_
    // later leaves that address as it is, so the connections stay valid.
    auto w = std::make_unique<Window>();
    w->owner = this;
    w->label = layout.label;
    w->layout = &layout;

    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(widget);
    gtk_window_set_title(window, layout.title.c_str());
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    gtk_window_set_decorated(window, layout.decorated);
    gtk_window_set_resizable(window, layout.resizable);
    set_icon(window);
    if (layout.transparent) {
        GdkScreen* screen = gtk_widget_get_screen(widget);
        // The visual has to be chosen before the window is realized. Without an RGBA visual the
        // window keeps the default one. Marking it app-paintable stops GTK from filling the
        // background itself.
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(widget, rgba);
        gtk_widget_set_app_paintable(widget, TRUE);
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Injected at document start so the bridge exists before the page's own scripts run, and only
    // into the top frame, so embedded frames do not get it.
    WebKitUserScript* script =
        webkit_user_script_new(bridge_script(layout.label, layout.decorated ? kNativeFrame : kCustomFrame).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    // Connected before the handler is registered, so no message can arrive with nobody listening.
    g_signal_connect(content, "script-message-received::vellora", G_CALLBACK(on_script_message), w.get());
    webkit_user_content_manager_register_script_message_handler(content, kHandler);

    // Later windows share the main window's web process: one renderer for
    // the whole app instead of one per window. Only the main window is
    // handed to a WebDriver (WebKit wants views marked for it at
    // construction); a related view would inherit the mark, so under a
    // driver the others get a renderer of their own.
    Window* main = automation_ ? nullptr : find(shell::kMainWindow);
    const gboolean automated = automation_ && layout.label == shell::kMainWindow;
    // The fixed-size windows need the view that reports no size of its own; a resizable one can
    // use WebKit's plain view.
    const GType type = layout.resizable ? WEBKIT_TYPE_WEB_VIEW : vellora_sized_view_get_type();
    // These properties can only be given at construction. The related form names no context,
    // because the new view takes the one of the view it is related to.
    auto* view = main ? WEBKIT_WEB_VIEW(g_object_new(type, "related-view", main->view,
                                                     "user-content-manager", content, nullptr))
                      : WEBKIT_WEB_VIEW(g_object_new(type, "web-context", context_,
                                                     "user-content-manager", content, "is-controlled-by-automation",
                                                     automated, nullptr));
    // The view holds its own reference from here on; forget() gets the manager back from it.
    g_object_unref(content);
    w->view = view;
    if (software_) {
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    if (layout.transparent) {
        // The view paints an opaque background by default, which would hide the window's
        // transparency.
        GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(view, &clear);
    }
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), w.get());
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), w.get());
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), w.get());
    g_signal_connect(view, "create", G_CALLBACK(on_create), w.get());
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), w.get());
    // A driver ends its session by closing the window it was given.
    if (automated) g_signal_connect(view, "close", G_CALLBACK(on_automation_close), w.get());
    g_signal_connect(widget, "map-event", G_CALLBACK(on_map), w.get());
    g_signal_connect(widget, "destroy", G_CALLBACK(on_destroy), w.get());
    if (test_hooks::enabled()) g_signal_connect(view, "size-allocate", G_CALLBACK(on_view_allocated), w.get());
    gtk_container_add(GTK_CONTAINER(widget), GTK_WIDGET(view));
    // Showing the view now, even in a hidden window, means that later a gtk_widget_show() on the
    // window alone is enough.
    gtk_widget_show(GTK_WIDGET(view));

    w->widget = widget;
    // Needs both widget and view in the record, and runs before the window is shown so that it
    // opens at its final size.
    fit_to_scale(*w);
    // Once w is moved from, the record is reachable only through this pointer or the map.
    Window* raw = w.get();
    // The record, the bridge and labels_ all know the window before its page starts loading, so
    // the page's load signals and first messages find it in place.
    windows_[layout.label] = std::move(w);
    bridge_->add_window(layout.label);
    {
        std::lock_guard lock(labels_mutex_);
        labels_.insert(layout.label);
    }
    webkit_web_view_load_uri(view, kEntryUrl);
    if (layout.visible) gtk_widget_show(raw->widget);
}

GtkShell::Window* GtkShell::find(std::string_view label) {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
}

void GtkShell::fit_to_scale(Window& w) {
    GtkWindow* window = GTK_WINDOW(w.widget);
    // A maximized window keeps its size; the new scale is not applied to it here.
    if (gtk_window_is_maximized(window)) return;
    const GdkRectangle area = work_area(w.widget);
    // At 150 percent a 1080x680 layout becomes 1620x1020, and a work area of 1920x1000 cuts that
    // to 1620x1000.
    const WindowSize size = fit_within(scaled_size(*w.layout, scale()), {area.width, area.height});
    // A window the player cannot resize takes the size of its page.
    if (!w.layout->resizable) gtk_widget_set_size_request(GTK_WIDGET(w.view), size.width, size.height);
    // The default size serves a window not shown yet, the resize one that is already on screen.
    gtk_window_set_default_size(window, size.width, size.height);
    gtk_window_resize(window, size.width, size.height);
    // A shown window that grew past the work area's edge moves back in.
    if (!gtk_widget_get_visible(w.widget) || area.width <= 0 || area.height <= 0) return;
    int x = 0, y = 0;
    gtk_window_get_position(window, &x, &y);
    // With a work area from 0 to 1920 and a width of 1620, a window at x 400 moves to 300, where
    // its right edge meets the area's. The outer max stops it from passing the left edge.
    const int inside_x = std::max(area.x, std::min(x, area.x + area.width - size.width));
    const int inside_y = std::max(area.y, std::min(y, area.y + area.height - size.height));
    if (inside_x != x || inside_y != y) gtk_window_move(window, inside_x, inside_y);
}

void GtkShell::forget(GtkWidget* widget) {
    for (auto it = windows_.begin(); it != windows_.end(); ++it) {
        if (it->second->widget != widget) continue;
        // Copied because erasing the entry destroys the key, and the name is still needed
        // afterwards.
        std::string label = it->first;
        // The view outlives this record for a moment while GTK tears it down.
        WebKitWebView* view = it->second->view;
        // The record is the data of the handlers on all three objects, so they must be
        // disconnected before the erase frees it.
        g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view), it->second.get());
        g_signal_handlers_disconnect_by_data(view, it->second.get());
        g_signal_handlers_disconnect_by_data(widget, it->second.get());
        if (it->second->last_press) gdk_event_free(it->second->last_press);
        windows_.erase(it);
        {
            std::lock_guard lock(labels_mutex_);
            labels_.erase(label);
        }
        // Comes last, when windows_ and labels_ no longer name the window, since it may end the
        // main loop.
        window_gone(*bridge_, label);
        // The erase made the iterator invalid, so the loop must not go on.
        return;
    }
}

void GtkShell::open_windows() {
    // The main window comes first so that the console's view can be related to it.
    create_window(main_window_layout());
    create_window(debug_console_layout());
}

// Each destroy runs on_destroy() and forget() before it returns, which removes the entry; so the
// loop takes a fresh begin() every round and comes to an end.
void GtkShell::close_all() {
    while (!windows_.empty()) gtk_widget_destroy(windows_.begin()->second->widget);
}

void GtkShell::show_debug_console() {
    // A hidden console still has its record and is only shown again; a closed one is built anew
    // with a fresh page.
    if (!find(shell::kDebugConsoleWindow)) create_window(debug_console_layout());
    Window* w = find(shell::kDebugConsoleWindow);
    gtk_widget_show(w->widget);
    gtk_window_present(GTK_WINDOW(w->widget));
}

// Touches GTK and windows_, so it has to run on the main thread; window() sees to that.
void GtkShell::run_window_op(const std::string& label, shell::WindowOp op) {
    Window* w = find(label);
    if (!w) fail("window {} not found", label);
    GtkWindow* window = GTK_WINDOW(w->widget);
    switch (op) {
        case shell::WindowOp::Show: gtk_widget_show(w->widget); break;
        case shell::WindowOp::Hide: gtk_widget_hide(w->widget); break;
        case shell::WindowOp::Focus: gtk_window_present(window); break;
        case shell::WindowOp::Minimize: gtk_window_iconify(window); break;
        case shell::WindowOp::Close: {
            // Deferred: the call may come from inside this window's own page.
            auto self = shared_from_this();
            post_to_main([self, label] {
                // Looked up again by name, because the window may already be gone when the posted
                // work runs.
                if (Window* x = self->find(label)) gtk_widget_destroy(x->widget);
            });
            break;
        }
        case shell::WindowOp::Drag: {
            // The drag continues the mouse press that asked for it.
            auto* press = reinterpret_cast<GdkEventButton*>(w->last_press);
            // on_button_press() keeps the press. Its button, screen position and time are what the
            // window manager needs to take over the drag.
            if (!press) fail("window {} has no mouse press to drag with", label);
            gtk_window_begin_move_drag(window, static_cast<gint>(press->button), static_cast<gint>(press->x_root),
                                       static_cast<gint>(press->y_root), press->time);
            break;
        }
    }
}

// ---- Shell ----------------------------------------------------------------------

void GtkShell::scale_windows(std::uint32_t percent) {
    // Stored at once, ahead of the posted work, so a window created in between already opens at
    // the new scale.
    set_scale(percent);
    auto self = shared_from_this();
    // Holding self keeps the shell alive until the work has run.
    post_to_main([self] {
        for (auto& [label, w] : self->windows_) self->fit_to_scale(*w);
    });
}

bool GtkShell::has_window(std::string_view label) const {
    // Reads labels_, not windows_, so the caller need not be on the main thread.
    std::lock_guard lock(labels_mutex_);
    return labels_.find(label) != labels_.end();
}

void GtkShell::window(std::string_view label, shell::WindowOp op) {
    // The view's text belongs to the caller, so the work for the main thread gets a copy of its
    // own.
    std::string name(label);
    auto self = shared_from_this();
    on_main<void>([self, name, op] { self->run_window_op(name, op); });
}

void GtkShell::emit(std::string_view target, std::string_view event, const ordered_json& payload) {
    bridge_->emit(target, event, payload);
}

std::optional<std::string> GtkShell::pick_folder(const std::optional<std::string>& start) {
    auto self = shared_from_this();
    return on_main<std::optional<std::string>>([self, start]() -> std::optional<std::string> {
        Window* main = self->find(shell::kMainWindow);
        // Without a main window the dialog simply has no parent.
        return choose_folder(main ? GTK_WINDOW(main->widget) : nullptr, start);
    });
}

void GtkShell::open_url(const std::string& url) {
    // Both the bridge's open_url port and followed links come through here, so this one check
    // covers them; a refused address never reaches the main thread.
    if (!may_open_in_browser(url)) return;
    auto self = shared_from_this();
    post_to_main([self, url] {
        Window* main = self->find(shell::kMainWindow);
        show_uri(main ? GTK_WINDOW(main->widget) : nullptr, url);
    });
}

// ---- signals --------------------------------------------------------------------

void GtkShell::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* w = static_cast<Window*>(data);
    // Only the app's own pages speak to the core.
    const char* uri = webkit_web_view_get_uri(w->view);
    if (!uri || !is_app_url(uri)) return;
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    // Only strings are passed on; a page that posts an object or a number is ignored.
    if (!jsc_value_is_string(value)) return;
    // The text is a new allocation that has to be released with g_free once copied.
    gchar* text = jsc_value_to_string(value);
    std::string message = text ? text : "";
    g_free(text);
    w->owner->bridge_->on_message(w->label, message);
}

gboolean GtkShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer data) {
    auto* w = static_cast<Window*>(data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // FALSE leaves the decision to WebKit, while TRUE below says it has been made here.
        return FALSE;  // responses keep WebKit's default handling
    }
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    std::string uri = webkit_uri_request_get_uri(request);
    // Only a navigation in place can be let through: a request for a new window is refused even
    // for an app address.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        (is_app_url(uri) || (w->owner->automation_ && is_automation_url(uri)))) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    // Nothing else is shown inside the app. A web link the player followed
    // goes to the browser; WebKit does not say which frame navigates, and a
    // frame's own loads (and a script's navigations) are no click: those
    // open nothing.
    webkit_policy_decision_ignore(decision);
    if (is_external_url(uri) && webkit_navigation_action_is_user_gesture(action)) {
        w->owner->open_url(uri);
    } else {
        log_debugf("[launcher.shell] window {} refused a navigation it was not asked for", w->label);
    }
    return TRUE;
}

WebKitWebView* GtkShell::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;  // no pop-up windows; on_decide_policy has dealt with the address
}

void GtkShell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    unsigned major = 0, minor = 0, micro = 0;
    // Parts that cannot be parsed stay 0: "1.4" would be reported as 1.4.0.
    std::sscanf(kVersion, "%u.%u.%u", &major, &minor, &micro);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "vellora-launcher");
    webkit_application_info_set_version(info, static_cast<guint64>(major), static_cast<guint64>(minor),
                                        static_cast<guint64>(micro));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // The handler is connected on each session as it starts, with the shell passed on as its data.
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
    log_debugf("[launcher.shell] WebDriver session {} started", webkit_automation_session_get_id(session));
    test_hooks::report("automation started");
}

WebKitWebView* GtkShell::on_automation_create_view(WebKitAutomationSession*, gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    // The driver gets the launcher's own window, page and bridge included,
    // never a second one.
    Window* main = self->find(shell::kMainWindow);
    // Once the main window is closed there is no view to offer the driver.
    if (!main) return nullptr;
    gtk_window_present(GTK_WINDOW(main->widget));
    // This view was built with is-controlled-by-automation set, which WebKit requires of a view
    // handed to a session.
    return main->view;
}

void GtkShell::on_automation_close(WebKitWebView*, gpointer data) {
    auto* w = static_cast<Window*>(data);
    log_debugf("[launcher.shell] the WebDriver closed window {}", w->label);
    // Deferred: the window's record goes away with it.
    auto self = w->owner->shared_from_this();
    // The posted work carries the name instead of w, which may be freed before it runs.
    std::string label = w->label;
    post_to_main([self, label] {
        if (Window* x = self->find(label)) gtk_widget_destroy(x->widget);
    });
}

void GtkShell::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* w = static_cast<Window*>(data);
    if (event == WEBKIT_LOAD_STARTED) {
        // Runs for each load, the one after a lost web process included, so the bridge learns that
        // the earlier page is gone.
        w->owner->bridge_->page_started(w->label);
    } else if (event == WEBKIT_LOAD_FINISHED) {
        const char* uri = webkit_web_view_get_uri(w->view);
        test_hooks::report("loaded " + w->label + " " + (uri ? uri : ""));
    }
}

void GtkShell::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                         gpointer data) {
    auto* w = static_cast<Window*>(data);
    log_page_reload(w->label, reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory limit" : "crash");
    // Loads the entry page again from the start, whatever address the view had reached.
    webkit_web_view_load_uri(view, kEntryUrl);
}

gboolean GtkShell::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* w = static_cast<Window*>(data);
    // A double click also sends its own event type after the plain presses; only plain presses are
    // kept.
    if (event->type == GDK_BUTTON_PRESS) {
        if (w->last_press) gdk_event_free(w->last_press);
        // GTK's event is valid only during this handler, so a drag requested later needs a copy.
        // The copy before it is freed first, leaving at most one per window.
        w->last_press = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
    }
    // FALSE lets the press travel on to the page.
    return FALSE;
}

gboolean GtkShell::on_map(GtkWidget* widget, GdkEvent*, gpointer data) {
    auto* w = static_cast<Window*>(data);
    if (test_hooks::enabled()) {
        int width = 0, height = 0;
        gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
        test_hooks::report(fmt::format("mapped {} {}x{} decorated={} resizable={} title={}", w->label, width, height,
                                       gtk_window_get_decorated(GTK_WINDOW(widget)) ? 1 : 0,
                                       gtk_window_get_resizable(GTK_WINDOW(widget)) ? 1 : 0,
                                       gtk_window_get_title(GTK_WINDOW(widget))));
        // Sets the baseline for on_view_allocated(), which stays silent until this is filled in.
        w->reported = {gtk_widget_get_allocated_width(GTK_WIDGET(w->view)),
                       gtk_widget_get_allocated_height(GTK_WIDGET(w->view))};
    }
    return FALSE;
}

void GtkShell::on_view_allocated(GtkWidget*, GdkRectangle* allocation, gpointer data) {
    auto* w = static_cast<Window*>(data);
    const WindowSize size{allocation->width, allocation->height};
    // Only changes once the window is on screen (and its first size reported).
    if (w->reported == WindowSize{} || size == w->reported) return;
    w->reported = size;
    test_hooks::report(fmt::format("sized {} {}x{}", w->label, size.width, size.height));
}

void GtkShell::on_destroy(GtkWidget* widget, gpointer data) {
    auto* w = static_cast<Window*>(data);
    // The record w is freed in this call, so nothing may use it afterwards.
    w->owner->forget(widget);
}

}  // namespace vellora::app
