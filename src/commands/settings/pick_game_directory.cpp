/*
 * Opens the shell's folder picker, starting from the current directory if one is given; answers
 * null when no folder was chosen.
 */
#include "commands/settings/settings.hpp"
#include "core/strings.hpp"

namespace vellora::commands::settings {

ordered_json pick_game_directory(Call& call) {
    auto current = call.optional_arg<std::string>("current");
    // A blank path counts as no path at all.
    if (current && is_blank(*current)) current.reset();
    auto chosen = call.state.shell().pick_folder(current);
    return chosen ? ordered_json(*chosen) : nothing();
}

}  // namespace vellora::commands::settings
