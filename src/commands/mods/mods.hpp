#pragma once
// Commands of the mods area.
#include "commands/command.hpp"

namespace vellora::commands::mods {

ordered_json get_optional_mods(Call& call);
ordered_json save_optional_mods(Call& call);

}  // namespace vellora::commands::mods
