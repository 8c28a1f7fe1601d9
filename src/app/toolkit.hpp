#pragma once
// The desktop program's system side around its shells: starting the toolkit
// that owns the main thread, the GTK shell where the build has one, and how
// a message reaches the player when the program cannot go on. GTK on Linux
// (toolkit_posix.cpp); the Windows API on Windows (toolkit_win.cpp), where the
// browser shell is the only one.
#include <memory>
#include <string>

#include "app/desktop_shell.hpp"

namespace vellora::app {

// First of all, on the thread that becomes the main thread. False when the
// program cannot show anything (no display); the reason is already told.
bool start_toolkit(int& argc, char**& argv);

// The GTK/WebKit shell; `automation`: driven by a WebDriver. Throws
// vellora::Error where the build has no GTK shell.
std::shared_ptr<DesktopShell> make_gtk_shell(bool automation);

// Why the program stops: on standard error, and on Windows in a message box
// when nothing reads standard error (started from Explorer).
void tell_player(const std::string& message);

}  // namespace vellora::app
