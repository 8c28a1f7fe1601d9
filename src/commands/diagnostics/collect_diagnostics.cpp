#include "commands/diagnostics/diagnostics.hpp"
#include "services/diagnostics/doctor.hpp"

namespace vellora::commands::diagnostics {

ordered_json collect_diagnostics(Call& call) {
    auto report = services::diagnostics::run_doctor(call.state);
    return services::diagnostics::write_diagnostic_bundle(call.state, report).string();
}

}  // namespace vellora::commands::diagnostics
