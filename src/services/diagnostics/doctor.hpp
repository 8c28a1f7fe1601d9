#pragma once
// The doctor: checks what players trip over and writes the diagnostic
// bundle support asks for. Shared by `vellora-cli doctor` and the
// `collect_diagnostics` command.
#include <chrono>
#include <filesystem>

#include "services/diagnostics/report.hpp"
#include "state/app_state.hpp"

namespace vellora::services::diagnostics {

struct DoctorOptions {
    std::chrono::milliseconds address_timeout{10000};
};

DoctorReport run_doctor(state::AppState& state, const DoctorOptions& options = {});

// The report's bundle in the application directory; returns its path.
std::filesystem::path write_diagnostic_bundle(state::AppState& state, const DoctorReport& report);

}  // namespace vellora::services::diagnostics
