// Sign-in: the session, the account profile, the stored files and the
// hardware identifier registration.
#include "commands/auth/auth.hpp"
#include "services/api/account.hpp"
#include "services/api/account_files.hpp"
#include "storage/log.hpp"

namespace vellora::commands::auth {

ordered_json login(Call& call) {
    auto payload = call.arg<models::AuthPayload>("payload");
    auto& app = call.state;

    models::AuthSession session = services::api::login(*app.client, app.endpoints, payload);
    // Nothing is stored until the profile has been read: a half sign-in
    // leaves the previous state and files as they were.
    models::UserProfile profile = services::api::fetch_me(*app.client, app.endpoints, session.access_token);

    // A sign-in replaces what any earlier one remembered: without "remember"
    // an older session.json (maybe another account's) would otherwise be
    // restored next time together with this account's profile and password.
    services::api::store_sign_in({.login = payload.login, .password = payload.password}, profile,
                                 payload.remember ? std::optional(session) : std::nullopt);

    app.session.set(session);
    app.profile.set(profile);

    try {
        services::api::submit_hwid(*app.client, app.endpoints, session.access_token);
    } catch (const std::exception& e) {
        log_debugf("[auth.command] submit_hwid after login failed: {}", chain_text(e));
    }
    return result(models::AuthResult{.session = std::move(session), .profile = std::move(profile)});
}

}  // namespace vellora::commands::auth
