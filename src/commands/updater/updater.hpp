#pragma once
// Commands of the updater area.
#include "commands/command.hpp"

namespace vellora::commands::updater {

ordered_json get_app_version(Call& call);
ordered_json check_launcher_update(Call& call);
ordered_json download_and_install_launcher_update(Call& call);

}  // namespace vellora::commands::updater
