#include "commands/launcher/launcher.hpp"
#include "core/strings.hpp"
#include "services/launcher_install/install.hpp"
#include "storage/log.hpp"

namespace vellora::commands::launcher {

namespace {

// "verify": absent (files the verified-file index vouches for are not read)
// or "full" (every file is hashed and the index written anew: the repair).
bool verify_all(const Call& call) {
    auto verify = call.optional_arg<std::string>("verify");
    if (!verify) return false;
    if (*verify == "full") return true;
    throw call.argument_error("verify", fmt::format("unknown verify mode \"{}\", expected \"full\"", *verify));
}

}  // namespace

ordered_json install_assembly(Call& call) {
    auto profile = call.arg<models::ServerProfile>("profile");
    auto game_directory = call.arg<std::string>("gameDirectory");
    bool full = verify_all(call);
    log_debugf("[launcher.command] install_assembly start profile={} game_directory={} verify={}", profile.name,
               game_directory, full ? "full" : "changed");
    auto player = call.state.profile.get();
    const auto ticket = call.state.launch_cancel.begin(call.state.shutdown_token());
    try {
        // Stops on cancel_launch and when the program closes.
        services::launcher_install::InstallOptions options;
        options.stop = ticket.token();
        options.verify_all = full;
        auto record = services::launcher_install::install_assembly(call.state, *call.state.client, profile,
                                                                    game_directory, player, options);
        log_debugf("[launcher.command] install_assembly ok stage={} percent={} detail={}", record.stage,
                   record.percent, debug_optional(record.detail ? &*record.detail : nullptr));
        return result(record);
    } catch (const std::exception& e) {
        log_debugf("[launcher.command] install_assembly error: {}", chain_text(e));
        // Whatever step the stop interrupted, the player asked for it.
        state::throw_if_cancelled(ticket);
        throw;
    }
}

}  // namespace vellora::commands::launcher
