/*
 * Picks a link out of the command line and sends the server it names to the main window's page,
 * with models::play_link_target deciding by its Error which links go no further.
 */
#include "app/play_links.hpp"

#include "app/test_hooks.hpp"
#include "core/error.hpp"
#include "models/play_link.hpp"
#include "storage/log.hpp"

namespace vellora::app {

std::optional<std::string> link_argument(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        // Null and empty arguments are passed over too: after the program's name, "--x", "", "abc"
        // gives "abc".
        if (argv[i] && *argv[i] && argv[i][0] != '-') return std::string(argv[i]);
    }
    return std::nullopt;
}

bool wants_link_scheme_removed(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] && std::string_view(argv[i]) == "--unregister-links") return true;
    }
    return false;
}

void open_play_link(shell::Shell& shell, std::string_view link) {
    std::string server;
    try {
        server = models::play_link_target(link);
    } catch (const Error& e) {
        log_debugf("[launcher.shell] ignored a link: {}", e.what());
        test_hooks::report(std::string("link ignored: ") + e.what());
        return;
    }
    log_debugf("[launcher.shell] a link opens server {}", server);
    test_hooks::report("link " + server);
    shell.emit(shell::kMainWindow, kPlayLinkEvent, ordered_json{{"server", server}});
}

}  // namespace vellora::app
