// The remembered session: read back at start-up, removed at sign-out.
#include "commands/auth/auth.hpp"
#include "services/api/account_files.hpp"
#include "storage/storage.hpp"

namespace vellora::commands::auth {

ordered_json restore_session(Call& call) {
    auto session = services::api::read_stored_session();
    auto profile = services::api::read_stored_profile();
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
