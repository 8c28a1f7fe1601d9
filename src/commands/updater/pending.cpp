// Commands whose area is still being built answer a clear error.
#include "commands/updater/updater.hpp"
#include "commands/not_implemented.hpp"

namespace vellora::commands::updater {

ordered_json check_launcher_update(Call& call) { not_implemented(call.command); }
ordered_json download_and_install_launcher_update(Call& call) { not_implemented(call.command); }

}  // namespace vellora::commands::updater
