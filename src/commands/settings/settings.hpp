#pragma once
// Commands of the settings area.
#include "commands/command.hpp"

namespace vellora::commands::settings {

ordered_json load_settings(Call& call);
ordered_json get_system_memory_mb(Call& call);
ordered_json pick_game_directory(Call& call);
ordered_json save_settings(Call& call);

}  // namespace vellora::commands::settings
