/*
 * Picks the login and password for a launch and trades them for a Gml session, asking again when
 * the request throws. Credentials are resolved before any request is sent, so a failure there is
 * final and not retried. The retry loop tells the player about each step through emit_progress and
 * hands back the JSON answer unexamined.
 */
#include "services/launch/gml_signin.hpp"

#include "core/error.hpp"
#include "core/strings.hpp"
#include "core/tasks.hpp"
#include "services/api/account.hpp"
#include "services/api/account_files.hpp"
#include "services/launcher/progress.hpp"
#include "storage/log.hpp"

namespace vellora::services::launch {

models::GmlCredentials resolve_gml_credentials(const models::LaunchRequest& request) {
    // Both values must be filled: a request with a login but a blank password falls through to the
    // stored pair, and the two sources are not mixed.
    if (!is_blank(request.login) && !is_blank(request.password)) {
        log_debug("[launcher.command] using in-memory credentials");
        return {.login = request.login, .password = request.password};
    }
    auto stored = services::api::read_stored_credentials();
    if (!stored) {
        log_debug("[launcher.command] no stored gml_auth.json found");
        throw Error("Для запуска игры нужно заново войти в аккаунт");
    }
    if (!is_blank(stored->login) && !is_blank(stored->password)) {
        log_debugf("[launcher.command] using stored credentials login={}", stored->login);
        return *stored;
    }
    log_debug("[launcher.command] stored gml_auth.json is invalid");
    throw Error("Сохранённые данные аккаунта повреждены, войдите заново");
}

json fetch_gml_session_with_retries(state::AppState& app, const models::GmlCredentials& credentials) {
    // Default timings leave `wait` empty, so pauses are plain sleeps that only the application's
    // shutdown token cuts short.
    return fetch_gml_session_with_retries(app, credentials, GmlRetryTimings{});
}

json fetch_gml_session_with_retries(state::AppState& app, const models::GmlCredentials& credentials,
                                    const GmlRetryTimings& timings) {
    using services::launcher::emit_progress;
    const auto progress = [](std::uint8_t percent, std::string detail) {
        return services::launcher::progress(services::launcher::Step::auth, "auth", percent, std::move(detail));
    };
    std::string reason;
    // The loop has no condition of its own: it ends by returning the answer, by rethrowing the
    // last failure or by a throw out of the pause.
    for (int attempt = 1;; ++attempt) {
        if (attempt > 1) {
            emit_progress(app, progress(6,
                                        fmt::format("Повторная попытка соединения ({} из {}): {}", attempt,
                                                    kGmlSigninAttempts, reason)));
            log_debugf("[launcher.command] gml signin retry attempt={}/{} reason={}", attempt, kGmlSigninAttempts,
                       reason);
            auto pause = timings.retry_step * attempt;
            // The pause stands outside the try block, so an exception from `wait` leaves the
            // function at once instead of counting as a failed attempt. launch_minecraft cancels a
            // waiting sign-in this way.
            if (timings.wait) {
                timings.wait(pause);
            } else if (!sleep_for(pause, app.shutdown_token())) {
                throw Error("gml signin cancelled: the launcher is closing");
            }
        }
        try {
            json answer = services::api::fetch_gml_session(*app.client, app.endpoints, credentials);
            emit_progress(app, progress(14, "gml signin ok"));
            return answer;
        } catch (const std::exception& e) {
            // The third failure is rethrown unchanged and before any record is made; the first two
            // go on to report and retry.
            if (attempt >= kGmlSigninAttempts) throw;
            // Kept outside the loop body because the next pass quotes it in its retry message.
            reason = outer_message(e);
            emit_progress(app, progress(8,
                                        fmt::format("Ошибка авторизации на попытке {}/{}: {}", attempt,
                                                    kGmlSigninAttempts, reason)));
        }
    }
}

}  // namespace vellora::services::launch
