#pragma once
// Commands of the window area.
#include "commands/command.hpp"

namespace vellora::commands::window {

ordered_json start_window_drag(Call& call);
ordered_json minimize_window(Call& call);
ordered_json close_window(Call& call);
ordered_json open_debug_terminal(Call& call);
ordered_json close_debug_terminal(Call& call);

}  // namespace vellora::commands::window
