/*
 * Starts GTK, names the program to it and reports fatal messages on standard error alone.
 */
#include <gtk/gtk.h>

#include <cstdio>

#include "app/gtk_shell.hpp"
#include "app/toolkit.hpp"
#include "core/version.hpp"

namespace vellora::app {

bool start_toolkit(int& argc, char**& argv) {
    // Unlike gtk_init, this returns on failure, so the reason can be told. GTK takes its own
    // options out of argc and argv.
    if (!gtk_init_check(&argc, &argv)) {
        tell_player("cannot open the display");
        return false;
    }
    g_set_prgname("vellora-launcher");
    g_set_application_name(kProductName);
    return true;
}

std::shared_ptr<DesktopShell> make_gtk_shell(bool automation) { return std::make_shared<GtkShell>(automation); }

void tell_player(const std::string& message) { std::fprintf(stderr, "Vellora Launcher: %s\n", message.c_str()); }

}  // namespace vellora::app
