#include "commands/discord/discord.hpp"
#include "services/discord/presence.hpp"

namespace vellora::commands::discord {

// While the game runs its own activity stays: the launch sets it directly
// and the UI's requests are dropped. While the player hides the presence
// (the settings' switch) the worker keeps the latest request unsent and
// shows it once the presence is shown again.

ordered_json update_discord_activity(Call& call) {
    auto payload = call.arg<models::DiscordActivityPayload>("payload");
    if (call.state.minecraft_running.load()) return nothing();
    if (call.state.discord) call.state.discord->set_activity(std::move(payload));
    return nothing();
}

ordered_json clear_discord_activity(Call& call) {
    if (call.state.minecraft_running.load()) return nothing();
    if (call.state.discord) call.state.discord->clear_activity();
    return nothing();
}

}  // namespace vellora::commands::discord
