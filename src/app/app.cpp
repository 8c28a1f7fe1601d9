#include "app/app.hpp"

#include <gtk/gtk.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <memory>

#include "app/gtk_shell.hpp"
#include "app/main_thread.hpp"
#include "app/test_hooks.hpp"
#include "core/error.hpp"
#include "core/tasks.hpp"
#include "lib/dispatcher.hpp"
#include "lib/startup.hpp"
#include "state/app_state.hpp"
#include "storage/log.hpp"

namespace vellora::app {

int run(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "Vellora Launcher: cannot open the display\n");
        return 1;
    }
    mark_main_thread();
    g_set_prgname("vellora-launcher");
    g_set_application_name(state::kProductName);

    auto shell = std::make_shared<GtkShell>(wants_automation(argc, argv));
    std::unique_ptr<state::AppState> state;
    try {
        state = lib::start_core(shell);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Vellora Launcher: start-up failed: %s\n", chain_text(e).c_str());
        return 1;
    }
    {
        TaskPool pool(lib::async_worker_count());
        lib::Dispatcher dispatcher(*state, pool);
        shell->attach(&dispatcher);

        shell->create_window(main_window_spec());
        shell->create_window(debug_console_spec());
        // Setup hook: from here on every log line also reaches the windows.
        set_log_emitter(shell);
        test_hooks::report("started");

        gtk_main();

        // Commands still running finish before the state goes away; their
        // answers have no page left to go to. Work they already posted still
        // runs (and refuses politely), so the loop keeps turning meanwhile.
        mark_loop_ended();
        shell->attach(nullptr);
        std::atomic<bool> drained{false};
        std::thread waiter([&] {
            pool.wait_idle();
            drained = true;
            g_main_context_wakeup(nullptr);
        });
        while (!drained) g_main_context_iteration(nullptr, TRUE);
        waiter.join();
        shell->close_all();
    }
    test_hooks::report("exited");
    return 0;
}

}  // namespace vellora::app
