#pragma once
// Progress of every long-running operation: a record is stored as the last
// known progress and sent to the UI under two event names.
#include <cstdint>
#include <string>
#include <string_view>

#include "models/progress.hpp"

namespace vellora::state {
class AppState;
}

namespace vellora::services::launcher {

inline constexpr const char* kProgressEvent = "launcher://progress";
inline constexpr const char* kProgressEventAlias = "launcher-progress";

// What the player waits for. Every record names one; its code on the wire
// ("files", "java") is what the UI words in the player's language.
enum class Step {
    auth,      // the game session from the account server
    manifest,  // the file lists and the version document
    files,     // the assembly's, the game's and the optional mods' files
    agent,     // the authentication agent jar
    java,      // the Java runtime
    natives,   // the native libraries unpacked for this start
    start,     // the game's command line and its process
    ready,     // the files are in place
    update,    // the launcher's own update
};
std::string_view step_code(Step step);

models::DownloadProgress progress(Step step, std::string stage, std::uint8_t percent, std::string detail);

// Logs the record, stores it in AppState.progress and emits it through the
// main window (when it exists) and application-wide. Never fails.
void emit_progress(state::AppState& app, const models::DownloadProgress& record);

}  // namespace vellora::services::launcher
