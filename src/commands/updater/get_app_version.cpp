/*
 * Answers the kVersion constant; needs neither arguments nor shared state.
 */
#include "commands/updater/updater.hpp"
#include "core/version.hpp"

namespace vellora::commands::updater {

ordered_json get_app_version(Call&) { return kVersion; }

}  // namespace vellora::commands::updater
