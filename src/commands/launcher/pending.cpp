// Commands whose area is still being built answer a clear error.
#include "commands/launcher/launcher.hpp"
#include "commands/not_implemented.hpp"

namespace vellora::commands::launcher {

ordered_json install_assembly(Call& call) { not_implemented(call.command); }
ordered_json reset_assembly_files(Call& call) { not_implemented(call.command); }
ordered_json launch_minecraft(Call& call) { not_implemented(call.command); }

}  // namespace vellora::commands::launcher
