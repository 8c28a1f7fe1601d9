#pragma once
// What the program's start-up needs of a desktop shell besides shell::Shell:
// the dispatcher to hand page calls to, opening the windows and closing
// them at the end. Two shells implement it: GTK/WebKit (the default) and a
// Chromium-based browser driven over the DevTools protocol (--shell=browser).
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/page_bridge.hpp"
#include "lib/dispatcher.hpp"
#include "shell/shell.hpp"

namespace vellora::app {

// The windows of the app, the same in every shell.
struct WindowLayout {
    std::string label;
    std::string title;
    int width = 0;
    int height = 0;
    bool resizable = true;
    bool decorated = true;
    bool transparent = false;
    bool visible = true;
};

const WindowLayout& main_window_layout();
const WindowLayout& debug_console_layout();

struct WindowSize {
    int width = 0;
    int height = 0;
    bool operator==(const WindowSize&) const = default;
};

// The layout's size at the UI's scale (percent; 100 is the layout's own).
WindowSize scaled_size(const WindowLayout& layout, std::uint32_t percent);
// `size` cut down to `area` in each direction; an empty side of `area`
// (the screen is not known) leaves that side as it is.
WindowSize fit_within(WindowSize size, WindowSize area);

class DesktopShell : public shell::Shell {
public:
    virtual void attach(lib::Dispatcher* dispatcher) = 0;
    // Main thread: creates the windows ("main" visible) at the scale last
    // given to set_scale or scale_windows. Throws vellora::Error.
    virtual void open_windows() = 0;
    // Main thread, after the loop: closes the windows still open.
    virtual void close_all() = 0;
    // The UI's scale the windows are sized for; any thread. Setting it
    // resizes nothing: before open_windows it is the size they open at.
    std::uint32_t scale() const { return scale_; }
    void set_scale(std::uint32_t percent) { scale_ = percent; }

private:
    std::atomic<std::uint32_t> scale_{100};
};

enum class ShellKind { Gtk, Browser };

// --shell=gtk|browser on the command line, else LAUNCHER_SHELL, else the
// system's own (GTK; the browser on Windows). Throws vellora::Error for an
// unknown name.
ShellKind shell_choice(int argc, char** argv);

// True when the command line asks for WebDriver automation (--automation).
bool wants_automation(int argc, char** argv);

// The rules both shells follow.

// True when `url` may go to the default browser (an http or https address);
// a refusal is logged.
bool may_open_in_browser(std::string_view url);

// Main thread: a window is gone. Its page leaves the bridge, and the main
// window is the application: closing it ends the program, hidden debug
// console or not.
void window_gone(PageBridge& bridge, const std::string& label);

// A page lost its renderer and would stay blank: the shell loads it again
// after this line ("why" may be empty).
void log_page_reload(const std::string& label, std::string_view why);

}  // namespace vellora::app
