#include "commands/launcher/gml_signin.hpp"
#include "commands/launcher/launcher.hpp"
#include "core/strings.hpp"
#include "services/api/account.hpp"
#include "services/launcher/progress.hpp"
#include "services/launcher_runtime/launch.hpp"
#include "storage/log.hpp"

namespace vellora::commands::launcher {

ordered_json launch_minecraft(Call& call) {
    const auto request = call.arg<models::LaunchRequest>("request");
    auto& app = call.state;
    const auto& login = request.session.login;
    log_debugf("[launcher.command] launch_minecraft start profile={} session_login={}", request.profile.name,
               debug_optional(login ? &*login : nullptr));
    try {
        const auto credentials = resolve_gml_credentials(request);
        log_debugf("[launcher.command] resolved credentials login={} password_present={}", credentials.login,
                   credentials.password.empty() ? "false" : "true");
        services::launcher::emit_progress(app,
                                          services::launcher::progress("auth", 6, "Проверка логина и пароля"));
        services::api::submit_hwid(*app.client, app.endpoints, request.session.access_token);
        const json answer = fetch_gml_session_with_retries(app, credentials);
        services::launcher_runtime::launch_minecraft(app, request, answer);
    } catch (const std::exception& e) {
        log_debugf("[launcher.command] launch_minecraft error: {}", chain_text(e));
        throw;
    }
    log_debug("[launcher.command] launch_minecraft ok");
    return nothing();
}

}  // namespace vellora::commands::launcher
