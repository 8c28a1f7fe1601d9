// check_launcher_update and download_and_install_launcher_update: the UI's
// side of the launcher's own updater (services/updater).
#include <algorithm>

#include "commands/updater/updater.hpp"
#include "platform/program_update.hpp"
#include "services/launcher/progress.hpp"
#include "services/launcher/transfer_progress.hpp"
#include "services/updater/updater.hpp"
#include "storage/log.hpp"

namespace vellora::commands::updater {
namespace {

using services::launcher::emit_progress;

// Fixes the step to update, so the records of this file differ only in stage, percent and detail.
models::DownloadProgress progress(const char* stage, std::uint8_t percent, const char* detail) {
    return services::launcher::progress(services::launcher::Step::update, stage, percent, detail);
}
namespace upd = services::updater;

constexpr const char* kStage = "update";
constexpr const char* kGameRunning = "Minecraft уже запущен. Закройте игру перед обновлением лаунчера.";
// A code rather than a sentence, thrown as the error text when an install finds nothing to
// install.
constexpr const char* kNoUpdate = "NO_UPDATE";

models::LauncherUpdateInfo to_info(const upd::Update& u) {
    return {.current_version = u.current_version,
            .version = u.version,
            .body = u.notes,
            .date_unix = u.date_unix,
            .target = u.target,
            .download_url = u.url,
            .mandatory = u.mandatory};
}

// Runs one step; a failure is logged with its whole chain and passed on.
template <typename Fn>
auto logged(Call& call, Fn&& fn) -> decltype(fn()) {
    // The return type follows fn, so the same wrapper serves steps with a result and steps without
    // one.
    try {
        return fn();
    } catch (const std::exception& e) {
        log_debugf("[launcher.command] {} failed: {}", call.command, chain_text(e));
        throw;
    }
}

}  // namespace

// No update is an ordinary outcome here and answers null, while the install command treats it as
// an error.
ordered_json check_launcher_update(Call& call) {
    upd::Updater updater(*call.state.client, upd::UpdaterConfig::from_env(call.state.platform()));
    auto update = logged(call, [&] { return updater.check(); });
    if (!update) return nothing();
    return result(to_info(*update));
}

// Checks, downloads and installs in that order, and a step that throws ends the command. The check
// is repeated instead of taking a version from the UI, so what gets installed is what the updater
// finds now.
ordered_json download_and_install_launcher_update(Call& call) {
    if (call.state.is_minecraft_running()) throw Error(kGameRunning);
    auto& app = call.state;
    upd::Updater updater(*app.client, upd::UpdaterConfig::from_env(app.platform()));
    auto update = logged(call, [&] { return updater.check(); });
    if (!update) throw Error(kNoUpdate);

    emit_progress(app, progress(kStage, 0, "Загружаем обновление лаунчера"));
    // The download callback updates both counters by reference; they live in this frame until the
    // download returns.
    std::uint64_t received = 0;
    services::launcher::TransferRate rate;
    auto package = logged(call, [&] {
        return updater.download(*update, [&](std::size_t chunk, std::optional<std::uint64_t> total) {
            // Saturates instead of wrapping: with received at UINT64_MAX - 10, a chunk of 20 gives
            // UINT64_MAX, not 9.
            received = received > UINT64_MAX - chunk ? UINT64_MAX : received + chunk;
            rate.add(chunk);
            auto record = progress(kStage, upd::download_percent(received, total), "Скачиваем обновление лаунчера");
            record.bytes_done = received;
            // Keeps the total from falling below the bytes done: a total of 1000 with 1200
            // received is shown as 1200. An absent or zero total is not reported.
            if (total && *total > 0) record.bytes_total = std::max(*total, received);
            record.bytes_per_second = rate.per_second();
            emit_progress(app, record);
        });
    });
    // 100 marks the end of the download; the install still follows, and its failure reaches the UI
    // as the command's error.
    emit_progress(app, progress(kStage, 100, "Устанавливаем обновление лаунчера"));
    logged(call, [&] { updater.install(std::move(package), *update); });
    // The installer replaces the program once it has ended: closing the main
    // window ends the launcher.
    if (platform::update_ends_program() && app.shell().has_window(shell::kMainWindow)) {
        log_debugf("[launcher.updater] the installer runs on; closing the launcher");
        app.shell().window(shell::kMainWindow, shell::WindowOp::Close);
    }
    return nothing();
}

}  // namespace vellora::commands::updater
