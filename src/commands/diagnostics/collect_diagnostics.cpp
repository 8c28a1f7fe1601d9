/*
 * Runs the doctor first, because the bundle is written from its report, and answers the bundle's
 * path as text.
 */
#include "commands/diagnostics/diagnostics.hpp"
#include "services/diagnostics/doctor.hpp"
#include "platform/utf8_path.hpp"

namespace vellora::commands::diagnostics {

ordered_json collect_diagnostics(Call& call) {
    auto report = services::diagnostics::run_doctor(call.state);
    return platform::path_text(services::diagnostics::write_diagnostic_bundle(call.state, report));
}

}  // namespace vellora::commands::diagnostics
