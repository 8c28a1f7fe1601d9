#include "app/system_dialogs.hpp"

#include "app/test_hooks.hpp"
#include "core/strings.hpp"
#include "storage/log.hpp"

namespace vellora::app {

bool is_external_url(std::string_view url) {
    std::string head = to_lower_ascii(url.substr(0, 8));
    return head.starts_with("http://") || head.starts_with("https://");
}

std::optional<std::string> choose_folder(GtkWindow* parent, const std::optional<std::string>& start) {
    GtkWidget* dialog = gtk_file_chooser_dialog_new(nullptr, parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
                                                    GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr);
    if (start) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start->c_str());
    std::optional<std::string> chosen;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        if (gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            chosen = path;
            g_free(path);
        }
    }
    gtk_widget_destroy(dialog);
    return chosen;
}

void show_uri(GtkWindow* parent, const std::string& url) {
    // A test run must never start the machine's browser: it hears of the link instead.
    if (test_hooks::enabled()) {
        test_hooks::report("open " + url);
        return;
    }
    GError* error = nullptr;
    if (!gtk_show_uri_on_window(parent, url.c_str(), GDK_CURRENT_TIME, &error)) {
        log_debugf("[launcher.shell] failed to open {}: {}", url, error ? error->message : "unknown error");
        if (error) g_error_free(error);
    }
}

}  // namespace vellora::app
