/*
 * Builds progress records and publishes them: each is logged, stored as the application's last
 * known progress, then sent to the shell under both event names. Operations call progress for the
 * record, fill in any transfer figures and pass it to emit_progress.
 */
#include "services/launcher/progress.hpp"

#include "core/strings.hpp"
#include "state/app_state.hpp"
#include "storage/log.hpp"

namespace vellora::services::launcher {

std::string_view step_code(Step step) {
    switch (step) {
        case Step::auth: return "auth";
        case Step::manifest: return "manifest";
        case Step::files: return "files";
        case Step::agent: return "agent";
        case Step::java: return "java";
        case Step::natives: return "natives";
        case Step::start: return "start";
        case Step::ready: return "ready";
        case Step::update: return "update";
    }
    // Reached only by a value outside the enumerators. The switch has no default, which lets a
    // compiler warn when a new step lacks its code.
    return "files";
}

// Size and speed start out empty; TransferReporter sets them for downloads, and other steps can
// leave them so.
models::DownloadProgress progress(Step step, std::string stage, std::uint8_t percent, std::string detail) {
    return {.stage = std::move(stage),
            .percent = percent,
            .detail = std::move(detail),
            .speed = std::nullopt,
            .bytes_done = std::nullopt,
            .bytes_total = std::nullopt,
            .step = std::string(step_code(step)),
            .bytes_per_second = std::nullopt};
}

void emit_progress(state::AppState& app, const models::DownloadProgress& record) {
    log_debugf("emit progress stage={} step={} percent={} detail={}", record.stage, record.step.value_or(""), record.percent,
               debug_optional(record.detail ? &*record.detail : nullptr));
    // Stored before the emits, so the last known progress is current even when the shell throws.
    app.progress.set(record);
    auto payload = record.to_json();
    auto& shell = app.shell();
    // A throw from the shell skips the remaining emits but does not reach the operation being
    // reported.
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
