/*
 * Maps command names to handlers and runs them for the UI. A caller finds the entry by name, then
 * passes it to run_command, which wraps the state, window and arguments in a Call and turns the
 * handler's return value or exception into an Answer. A name without an entry gets its answer from
 * command_not_found instead. The mode is only carried in the entry: run_command does not read it,
 * so choosing the thread is up to the caller.
 */
#include "commands/table.hpp"

#include <array>

#include "commands/auth/auth.hpp"
#include "commands/diagnostics/diagnostics.hpp"
#include "commands/discord/discord.hpp"
#include "commands/launcher/launcher.hpp"
#include "commands/mods/mods.hpp"
#include "commands/news/news.hpp"
#include "commands/settings/settings.hpp"
#include "commands/updater/updater.hpp"
#include "commands/window/window.hpp"
#include "storage/log.hpp"

namespace vellora::commands {
namespace {

// A handler becomes callable by its entry here. Names must stay unique, since the lookup stops at
// the first match.
constexpr std::array kTable = {
    CommandSpec{"login", Mode::Async, auth::login},
    CommandSpec{"register", Mode::Async, auth::register_account},
    CommandSpec{"restore_session", Mode::Async, auth::restore_session},
    CommandSpec{"logout", Mode::Async, auth::logout},
    CommandSpec{"get_app_version", Mode::Sync, updater::get_app_version},
    CommandSpec{"check_launcher_update", Mode::Async, updater::check_launcher_update},
    CommandSpec{"download_and_install_launcher_update", Mode::Async, updater::download_and_install_launcher_update},
    CommandSpec{"update_discord_activity", Mode::Sync, discord::update_discord_activity},
    CommandSpec{"clear_discord_activity", Mode::Sync, discord::clear_discord_activity},
    CommandSpec{"fetch_news", Mode::Async, news::fetch_news},
    CommandSpec{"fetch_assemblies", Mode::Async, news::fetch_assemblies},
    CommandSpec{"load_cached_assemblies", Mode::Async, news::load_cached_assemblies},
    CommandSpec{"get_optional_mods", Mode::Async, mods::get_optional_mods},
    CommandSpec{"save_optional_mods", Mode::Async, mods::save_optional_mods},
    CommandSpec{"load_settings", Mode::Async, settings::load_settings},
    CommandSpec{"get_system_memory_mb", Mode::Async, settings::get_system_memory_mb},
    CommandSpec{"pick_game_directory", Mode::Async, settings::pick_game_directory},
    CommandSpec{"save_settings", Mode::Async, settings::save_settings},
    CommandSpec{"start_window_drag", Mode::Sync, window::start_window_drag},
    CommandSpec{"minimize_window", Mode::Sync, window::minimize_window},
    CommandSpec{"close_window", Mode::Sync, window::close_window},
    CommandSpec{"open_debug_terminal", Mode::Sync, window::open_debug_terminal},
    CommandSpec{"close_debug_terminal", Mode::Sync, window::close_debug_terminal},
    CommandSpec{"install_assembly", Mode::Async, launcher::install_assembly},
    CommandSpec{"reset_assembly_files", Mode::Sync, launcher::reset_assembly_files},
    CommandSpec{"get_launcher_progress", Mode::Sync, launcher::get_launcher_progress},
    CommandSpec{"clear_launcher_progress", Mode::Sync, launcher::clear_launcher_progress},
    CommandSpec{"launch_minecraft", Mode::Async, launcher::launch_minecraft},
    CommandSpec{"collect_diagnostics", Mode::Async, diagnostics::collect_diagnostics},
    CommandSpec{"cancel_launch", Mode::Sync, launcher::cancel_launch},
};

}  // namespace

std::span<const CommandSpec> command_table() { return kTable; }

// The pointer leads into the static table, so it stays valid for the whole run and must not be
// freed.
const CommandSpec* find_command(std::string_view name) {
    for (const auto& entry : kTable) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

Answer run_command(const CommandSpec& entry, state::AppState& state, const std::string& window, const json& args) {
    static const json empty = json::object();
    Call call(state, entry.name, window, args.is_object() ? args : empty);
    try {
        return {.ok = true, .value = entry.handler(call), .error = {}};
    } catch (const std::exception& e) {
        // Whatever the stop interrupted (a request, a wait), the command did
        // not fail on its own: it was stopped.
        if (state.shutting_down()) {
            // The answer below carries only the cancelled message, so the real cause is kept in
            // the log.
            log_debugf("[launcher.command] {} stopped at shutdown: {}", entry.name, chain_text(e));
            return failure(Error(ErrorKind::cancelled, state::kCancelledMessage));
        }
        return failure(e);
    } catch (...) {
        // Something other than a std::exception has no message to show, so the text names the
        // command; error_kind keeps its default, internal.
        return {.ok = false, .value = nullptr, .error = fmt::format("command `{}` failed", entry.name)};
    }
}

Answer command_not_found(std::string_view name) {
    return {.ok = false, .value = nullptr, .error = fmt::format("command {} not found", name)};
}

}  // namespace vellora::commands
