#include "commands/updater/updater.hpp"

namespace vellora::commands::updater {

ordered_json get_app_version(Call&) { return state::kAppVersion; }

}  // namespace vellora::commands::updater
