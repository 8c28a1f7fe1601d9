/*
 * Holds the window rules that do not depend on the toolkit: layouts, scaling, the choice of shell
 * and what follows when a window goes away. A shell passes a layout through scaled_size() and then
 * fit_within() to get the size to open at. It reports each closed window to window_gone(), which
 * also ends the main loop for the main window.
 */
#include "app/desktop_shell.hpp"

#include <algorithm>
#include <string_view>

#include "app/main_thread.hpp"
#include "app/system_dialogs.hpp"
#include "app/test_hooks.hpp"
#include "config/env.hpp"
#include "core/error.hpp"
#include "core/strings.hpp"
#include "storage/log.hpp"

namespace vellora::app {

namespace {

#ifdef _WIN32
constexpr const char* kSystemShell = "browser";
#else
constexpr const char* kSystemShell = "gtk";
#endif

}  // namespace

// The layout is a static that lives until the program ends, so a shell may keep a pointer to it in
// its window records.
const WindowLayout& main_window_layout() {
    static const WindowLayout layout{.label = shell::kMainWindow,
                                   .title = "Vellora Launcher",
                                   .width = 1080,
                                   .height = 680,
                                   .resizable = false,
                                   .decorated = false,
                                   .transparent = true,
                                   .visible = true};
    return layout;
}

const WindowLayout& debug_console_layout() {
    static const WindowLayout layout{.label = shell::kDebugConsoleWindow,
                                   .title = "Vellora Debug Console",
                                   .width = 760,
                                   .height = 460,
                                   .resizable = true,
                                   .decorated = true,
                                   .transparent = false,
                                   .visible = false};
    return layout;
}

WindowSize scaled_size(const WindowLayout& layout, std::uint32_t percent) {
    // Adding 50 rounds to the nearest pixel: 460 at 33 percent is 15180, plus 50 and divided by
    // 100 gives 152, not 151. The product is taken as long long so it cannot overflow an int.
    auto scale = [percent](int base) { return static_cast<int>((static_cast<long long>(base) * percent + 50) / 100); };
    return {scale(layout.width), scale(layout.height)};
}

WindowSize fit_within(WindowSize size, WindowSize area) {
    if (area.width > 0) size.width = std::min(size.width, area.width);
    if (area.height > 0) size.height = std::min(size.height, area.height);
    return size;
}

ShellKind shell_choice(int argc, char** argv) {
    std::string name = config::env_string("LAUNCHER_SHELL", kSystemShell);
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i] ? argv[i] : "";
        // The last --shell= wins, and it replaces the environment's value even when nothing
        // follows the sign; a blank name then becomes the system's own below.
        if (arg.starts_with("--shell=")) name = std::string(arg.substr(8));
    }
    name = to_lower_ascii(trim(name));
    if (name.empty()) name = kSystemShell;
    if (name == "gtk") return ShellKind::Gtk;
    if (name == "browser") return ShellKind::Browser;
    fail("unknown shell \"{}\" (expected gtk or browser)", name);
}

bool wants_automation(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] && std::string_view(argv[i]) == "--automation") return true;
    }
    return false;
}

bool may_open_in_browser(std::string_view url) {
    if (is_external_url(url)) return true;
    log_debugf("[launcher.shell] refused to open a non-http address");
    return false;
}

void window_gone(PageBridge& bridge, const std::string& label) {
    bridge.remove_window(label);
    test_hooks::report("closed " + label);
    // Windows destroyed by close_all() after the loop also come through here, and the loop must
    // not be told to quit again.
    if (label == shell::kMainWindow && !loop_ended()) quit_main_loop();
}

void log_page_reload(const std::string& label, std::string_view why) {
    if (why.empty()) {
        log_debugf("[launcher.shell] the page of window {} stopped; reloading it", label);
    } else {
        log_debugf("[launcher.shell] the page of window {} stopped ({}); reloading it", label, why);
    }
}

}  // namespace vellora::app
