#pragma once
// What the program's start-up needs of a desktop shell besides shell::Shell:
// the dispatcher to hand page calls to, opening the windows and closing
// them at the end. Two shells implement it: GTK/WebKit (the default) and a
// Chromium-based browser driven over the DevTools protocol (--shell=browser).
#include <string>

#include "lib/dispatcher.hpp"
#include "shell/shell.hpp"

namespace vellora::app {

class DesktopShell : public shell::Shell {
public:
    virtual void attach(lib::Dispatcher* dispatcher) = 0;
    // Main thread: creates the windows ("main" visible). Throws vellora::Error.
    virtual void open_windows() = 0;
    // Main thread, after the loop: closes the windows still open.
    virtual void close_all() = 0;
};

enum class ShellKind { Gtk, Browser };

// --shell=gtk|browser on the command line, else LAUNCHER_SHELL, else the
// system's own (GTK; the browser on Windows). Throws vellora::Error for an
// unknown name.
ShellKind shell_choice(int argc, char** argv);

// True when the command line asks for WebDriver automation (--automation).
bool wants_automation(int argc, char** argv);

}  // namespace vellora::app
