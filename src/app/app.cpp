#include "app/app.hpp"

#include <atomic>
#include <memory>
#include <thread>

#include "app/browser/browser_shell.hpp"
#include "app/desktop_shell.hpp"
#include "app/main_thread.hpp"
#include "app/play_links.hpp"
#include "app/single_instance.hpp"
#include "app/test_hooks.hpp"
#include "app/toolkit.hpp"
#include "config/env.hpp"
#include "core/error.hpp"
#include "lib/core.hpp"
#include "storage/log.hpp"
#include "storage/storage.hpp"

namespace vellora::app {
namespace {

void bring_to_front(shell::Shell& shell) {
    test_hooks::report("activated");
    try {
        shell.window(shell::kMainWindow, shell::WindowOp::Show);
        shell.window(shell::kMainWindow, shell::WindowOp::Focus);
    } catch (const std::exception& e) {
        log_debugf("[launcher.shell] failed to bring the launcher to the front: {}", chain_text(e));
    }
}

}  // namespace

int run(int argc, char** argv) {
    // Before the toolkit starts and before anything reads configuration.
    config::load_env_files();
    if (wants_link_scheme_removed(argc, argv)) {
        try {
            unregister_link_scheme();
            return 0;
        } catch (const std::exception& e) {
            tell_player(chain_text(e));
            return 1;
        }
    }
    if (!start_toolkit(argc, argv)) return 1;
    mark_main_thread();

    ShellKind kind = ShellKind::Gtk;
    try {
        kind = shell_choice(argc, argv);
    } catch (const std::exception& e) {
        tell_player(chain_text(e));
        return 2;
    }
    // A WebDriver's instance is its own: the driver owns its window.
    const bool automation = wants_automation(argc, argv);
    const auto link = link_argument(argc, argv);
    SingleInstance instance(application_id(), automation, link);
    if (instance.handed_over()) {
        test_hooks::report("handed over");
        return 0;
    }

    std::shared_ptr<DesktopShell> shell;
    try {
        if (kind == ShellKind::Browser) {
            shell = std::make_shared<browser::BrowserShell>(browser::BrowserShell::Options{
                .profile = storage::app_dir() / "browser-profile", .debug_port = test_hooks::devtools_port()});
        } else {
            shell = make_gtk_shell(automation);
        }
    } catch (const std::exception& e) {
        tell_player(chain_text(e));
        return 1;
    }
    std::unique_ptr<lib::Core> core;
    try {
        core = std::make_unique<lib::Core>(shell);
    } catch (const std::exception& e) {
        tell_player("start-up failed: " + chain_text(e));
        return 1;
    }
    shell->attach(&core->dispatcher());
    // The windows open at the saved UI scale. Only stored: a resize queued
    // now would reach the browser shell's window while its first page is
    // still loading, and wait on the answer to that page's own request.
    shell->set_scale(core->state().settings.get().ui_scale);

    try {
        shell->open_windows();
    } catch (const std::exception& e) {
        tell_player("cannot open the window: " + chain_text(e));
        log_debugf("[launcher.shell] cannot open the window: {}", chain_text(e));
        shell->attach(nullptr);
        return 1;  // the core shuts down as it goes
    }
    instance.on_activate([shell](const SingleInstance::Link& later) {
        bring_to_front(*shell);
        if (later) open_play_link(*shell, *later);
    });
    // Setup hook: from here on every log line also reaches the windows.
    set_log_emitter(shell);
    test_hooks::report("started");
    register_link_scheme();
    // The page gets it once it has loaded.
    if (link) open_play_link(*shell, *link);

    run_main_loop();

    // The player closed the window: nothing in flight is worth waiting for.
    // Commands still running are cancelled and get a moment to end; their
    // answers have no page left to go to. Work they post meanwhile still
    // runs (and refuses politely), so the loop keeps turning.
    mark_loop_ended();
    instance.on_activate(nullptr);
    shell->attach(nullptr);
    std::atomic<bool> closed{false};
    std::thread closer([&] {
        core->shut_down();
        closed = true;
        quit_main_loop();
    });
    // A quit the shell asked for twice (the window closed, then the browser
    // went) may end a turn early: turn again until the core is down.
    while (!closed) run_main_loop();
    closer.join();
    shell->close_all();
    test_hooks::report("exited");
    return 0;
}

}  // namespace vellora::app
