// Commands whose area is still being built answer a clear error.
#include "commands/window/window.hpp"
#include "commands/not_implemented.hpp"

namespace vellora::commands::window {

ordered_json open_debug_terminal(Call& call) { not_implemented(call.command); }
ordered_json close_debug_terminal(Call& call) { not_implemented(call.command); }

}  // namespace vellora::commands::window
