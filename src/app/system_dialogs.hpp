#pragma once
// The system facilities both desktop shells use through GTK: the folder
// chooser and opening a link in the default browser. Main thread only.
#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <string_view>

namespace vellora::app {

// Only http(s) addresses leave the app, in the default browser.
bool is_external_url(std::string_view url);

// Modal folder chooser over `parent` (may be null); nullopt when cancelled.
std::optional<std::string> choose_folder(GtkWindow* parent, const std::optional<std::string>& start);

// Opens an http(s) address with the system's handler; failures are logged.
void show_uri(GtkWindow* parent, const std::string& url);

}  // namespace vellora::app
