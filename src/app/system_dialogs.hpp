#pragma once
// The system facilities both desktop shells use: the folder chooser and
// opening a link in the default browser. Main thread only. The dialogs are
// the toolkit's: GTK (system_dialogs_posix.cpp) or the Windows shell
// (system_dialogs_win.cpp).
#include <optional>
#include <string>
#include <string_view>

#ifdef _WIN32
struct HWND__;
#else
struct _GtkWindow;
#endif

namespace vellora::app {

// A toplevel window of the toolkit to put a dialog over (may be null).
#ifdef _WIN32
using NativeWindow = HWND__*;
#else
using NativeWindow = _GtkWindow*;
#endif

// Only http(s) addresses leave the app, in the default browser.
bool is_external_url(std::string_view url);

// Modal folder chooser over `parent`; nullopt when cancelled.
std::optional<std::string> choose_folder(NativeWindow parent, const std::optional<std::string>& start);

// Opens an http(s) address with the system's handler; failures are logged.
// A test run hears of the link instead.
void show_uri(NativeWindow parent, const std::string& url);

// The system's part of show_uri.
void open_with_system(NativeWindow parent, const std::string& url);

}  // namespace vellora::app
