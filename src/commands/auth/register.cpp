#include "commands/auth/auth.hpp"
#include "services/api/account.hpp"

namespace vellora::commands::auth {

// Creates the account only; the player signs in afterwards.
ordered_json register_account(Call& call) {
    auto payload = call.arg<models::RegisterPayload>("payload");
    services::api::register_account(*call.state.client, call.state.endpoints, payload);
    return nothing();
}

}  // namespace vellora::commands::auth
