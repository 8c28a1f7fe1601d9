#pragma once
// Progress of every long-running operation: a record is stored as the last
// known progress and sent to the UI under two event names.
#include <cstdint>
#include <string>

#include "models/progress.hpp"

namespace vellora::state {
class AppState;
}

namespace vellora::services::launcher {

inline constexpr const char* kProgressEvent = "launcher://progress";
inline constexpr const char* kProgressEventAlias = "launcher-progress";

models::DownloadProgress progress(std::string stage, std::uint8_t percent, std::string detail);

// Logs the record, stores it in AppState.progress and emits it through the
// main window (when it exists) and application-wide. Never fails.
void emit_progress(state::AppState& app, const models::DownloadProgress& record);

}  // namespace vellora::services::launcher
