// The remembered session: read back at start-up, removed at sign-out.
#include "commands/auth/auth.hpp"
#include "services/api/account_files.hpp"
#include "storage/log.hpp"
#include "storage/storage.hpp"

namespace vellora::commands::auth {
namespace {

// session.json and gml_auth.json are written by the same sign-in. Earlier
// versions kept an older session.json when a sign-in did not ask to be
// remembered, so a session of one login could sit beside another login's
// profile and password; such a session is dropped, never paired.
bool belongs_to_last_sign_in(const models::AuthSession& session) {
    auto login = services::api::read_stored_credentials_login();
    return !session.login || !login || *session.login == *login;
}

}  // namespace

ordered_json restore_session(Call& call) {
    auto session = services::api::read_stored_session();
    auto profile = services::api::read_stored_profile();
    if (session && !belongs_to_last_sign_in(*session)) {
        log_debug("[auth.command] remembered session belongs to an earlier sign-in; dropped");
        storage::delete_file(services::api::kSessionFile);
        session.reset();
    }
    try {
        services::api::reseal_unrecorded_secrets();
    } catch (const std::exception& e) {
        log_debugf("[auth.command] stored secrets left as they were: {}", chain_text(e));
    }
    if (session) call.state.session.set(session);
    if (profile) call.state.profile.set(profile);
    ordered_json out = ordered_json::object();
    out["session"] = session ? result(*session) : ordered_json(nullptr);
    out["profile"] = profile ? result(*profile) : ordered_json(nullptr);
    return out;
}

ordered_json logout(Call& call) {
    call.state.session.set(std::nullopt);
    call.state.profile.set(std::nullopt);
    storage::delete_file(services::api::kSessionFile);
    storage::delete_file(services::api::kProfileFile);
    storage::delete_file(services::api::kGmlAuthFile);
    return nothing();
}

}  // namespace vellora::commands::auth
