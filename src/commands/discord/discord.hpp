#pragma once
// Commands of the discord area.
#include "commands/command.hpp"

namespace vellora::commands::discord {

ordered_json update_discord_activity(Call& call);
ordered_json clear_discord_activity(Call& call);

}  // namespace vellora::commands::discord
