// Commands whose area is still being built answer a clear error.
#include "commands/discord/discord.hpp"
#include "commands/not_implemented.hpp"

namespace vellora::commands::discord {

ordered_json update_discord_activity(Call& call) { not_implemented(call.command); }
ordered_json clear_discord_activity(Call& call) { not_implemented(call.command); }

}  // namespace vellora::commands::discord
