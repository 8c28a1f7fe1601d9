#pragma once
// Commands of the auth area.
#include "commands/command.hpp"

namespace vellora::commands::auth {

ordered_json login(Call& call);
ordered_json register_account(Call& call);
ordered_json restore_session(Call& call);
ordered_json logout(Call& call);

}  // namespace vellora::commands::auth
