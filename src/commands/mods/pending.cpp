// Commands whose area is still being built answer a clear error.
#include "commands/mods/mods.hpp"
#include "commands/not_implemented.hpp"

namespace vellora::commands::mods {

ordered_json get_optional_mods(Call& call) { not_implemented(call.command); }
ordered_json save_optional_mods(Call& call) { not_implemented(call.command); }

}  // namespace vellora::commands::mods
