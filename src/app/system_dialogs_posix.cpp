/*
 * Shows GTK's modal folder chooser and opens links through GTK, reducing a cancelled dialog to
 * nullopt and a failed launch to a log line.
 */
#include <gtk/gtk.h>

#include "app/system_dialogs.hpp"
#include "storage/log.hpp"

namespace vellora::app {

std::optional<std::string> choose_folder(GtkWindow* parent, const std::optional<std::string>& start) {
    GtkWidget* dialog = gtk_file_chooser_dialog_new(nullptr, parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
                                                    GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr);
    if (start) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start->c_str());
    std::optional<std::string> chosen;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        // Null when the chosen folder has no local path, which then counts as no choice; otherwise
        // the string is the caller's to free.
        if (gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            chosen = path;
            g_free(path);
        }
    }
    // GTK keeps its own reference to a toplevel, so the dialog must be destroyed explicitly, after
    // a cancel too.
    gtk_widget_destroy(dialog);
    return chosen;
}

void open_with_system(GtkWindow* parent, const std::string& url) {
    GError* error = nullptr;
    if (!gtk_show_uri_on_window(parent, url.c_str(), GDK_CURRENT_TIME, &error)) {
        log_debugf("[launcher.shell] failed to open {}: {}", url, error ? error->message : "unknown error");
        if (error) g_error_free(error);
    }
}

}  // namespace vellora::app
