// Commands whose area is still being built answer a clear error.
#include "commands/auth/auth.hpp"
#include "commands/not_implemented.hpp"

namespace vellora::commands::auth {

ordered_json login(Call& call) {
    call.arg<models::AuthPayload>("payload");
    not_implemented(call.command);
}
ordered_json register_account(Call& call) { not_implemented(call.command); }
ordered_json restore_session(Call& call) { not_implemented(call.command); }
ordered_json logout(Call& call) { not_implemented(call.command); }

}  // namespace vellora::commands::auth
