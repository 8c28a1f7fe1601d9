/*
 * Runs a launch as a fixed sequence in which each result feeds the next: the credentials go to the
 * sign-in, its answer to the preparation, and the prepared launch to the start. One cancel ticket
 * spans the whole run. Its stop token goes into the retry pauses and the preparation, while
 * throw_if_cancelled covers the gaps between steps.
 */
#include "services/launch/launch.hpp"

#include "core/strings.hpp"
#include "core/tasks.hpp"
#include "services/api/account.hpp"
#include "services/launch/gml_signin.hpp"
#include "services/launcher/progress.hpp"
#include "services/launcher_runtime/launch.hpp"
#include "storage/log.hpp"

namespace vellora::services::launch {

void launch_minecraft(state::AppState& app, const models::LaunchRequest& request) {
    const auto& login = request.session.login;
    log_debugf("[launcher.command] launch_minecraft start profile={} session_login={}", request.profile.name,
               debug_optional(login ? &*login : nullptr));
    const auto ticket = app.launch_cancel.begin(app.shutdown_token());
    const std::stop_token stop = ticket.token();
    try {
        const auto credentials = resolve_gml_credentials(request);
        log_debugf("[launcher.command] resolved credentials login={} password_present={}", credentials.login,
                   credentials.password.empty() ? "false" : "true");
        services::launcher::emit_progress(
            app, services::launcher::progress(services::launcher::Step::auth, "auth", 6, "Проверка логина и пароля"));
        // This call receives no stop token, so a cancel made while it runs is noticed by the check
        // right after it.
        services::api::submit_hwid(*app.client, app.endpoints, request.session.access_token);
        state::throw_if_cancelled(ticket);
        GmlRetryTimings timings;
        // Without this hook the pauses would watch only the shutdown token, and a player's cancel
        // would go unnoticed until the pause ended.
        timings.wait = [stop](std::chrono::milliseconds pause) {
            if (!sleep_for(pause, stop)) throw Error(ErrorKind::cancelled, "launch cancelled");
        };
        const json answer = fetch_gml_session_with_retries(app, credentials, timings);
        state::throw_if_cancelled(ticket);
        auto prepared = services::launcher_runtime::prepare_launch(app, request, answer, stop);
        // The last moment a cancel can take effect: after this the game runs.
        state::throw_if_cancelled(ticket);
        services::launcher_runtime::start_game(app, request, std::move(prepared));
    } catch (const std::exception& e) {
        log_debugf("[launcher.command] launch_minecraft error: {}", chain_text(e));
        // An interrupted step may fail with an error of its own. Asking the ticket first turns
        // that into the cancelled error; only a launch nobody cancelled passes the original on.
        state::throw_if_cancelled(ticket);
        throw;
    }
    log_debug("[launcher.command] launch_minecraft ok");
}

}  // namespace vellora::services::launch
