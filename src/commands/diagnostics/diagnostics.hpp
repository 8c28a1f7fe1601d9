#pragma once
// Commands of the diagnostics area.
#include "commands/command.hpp"

namespace vellora::commands::diagnostics {

// Runs the doctor and writes the diagnostic bundle; answers its path.
ordered_json collect_diagnostics(Call& call);

}  // namespace vellora::commands::diagnostics
