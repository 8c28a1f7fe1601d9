#include "services/launcher/progress.hpp"

#include "core/strings.hpp"
#include "state/app_state.hpp"
#include "storage/log.hpp"

namespace vellora::services::launcher {

models::DownloadProgress progress(std::string stage, std::uint8_t percent, std::string detail) {
    return {.stage = std::move(stage), .percent = percent, .detail = std::move(detail), .speed = std::nullopt};
}

void emit_progress(state::AppState& app, const models::DownloadProgress& record) {
    log_debugf("emit progress stage={} percent={} detail={}", record.stage, record.percent,
               debug_optional(record.detail ? &*record.detail : nullptr));
    app.progress.set(record);
    auto payload = record.to_json();
    auto& shell = app.shell();
    try {
        if (shell.has_window(shell::kMainWindow)) {
            shell.emit(shell::kMainWindow, kProgressEvent, payload);
            shell.emit(shell::kMainWindow, kProgressEventAlias, payload);
        }
        shell.emit(shell::kEveryWindow, kProgressEvent, payload);
        shell.emit(shell::kEveryWindow, kProgressEventAlias, payload);
    } catch (...) {
    }
}

}  // namespace vellora::services::launcher
