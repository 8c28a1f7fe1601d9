#pragma once
// Commands of the launcher area.
#include "commands/command.hpp"

namespace vellora::commands::launcher {

ordered_json install_assembly(Call& call);
ordered_json reset_assembly_files(Call& call);
ordered_json get_launcher_progress(Call& call);
ordered_json clear_launcher_progress(Call& call);
ordered_json launch_minecraft(Call& call);
// Stops the running install or launch preparation; answers null either way.
ordered_json cancel_launch(Call& call);

}  // namespace vellora::commands::launcher
