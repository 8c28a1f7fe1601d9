/*
 * Looks a command up by name, then runs it in place or posts it to the pool; an unknown name is
 * answered at once.
 */
#include "lib/dispatcher.hpp"

namespace vellora::lib {

void Dispatcher::invoke(const std::string& name, json args, const std::string& window, Reply reply) {
    const commands::CommandSpec* entry = commands::find_command(name);
    if (!entry) {
        reply(commands::command_not_found(name));
        return;
    }
    if (entry->mode == commands::Mode::Sync) {
        reply(commands::run_command(*entry, *state_, window, args));
        return;
    }
    // Copies are captured because the caller's references may be gone when the task runs.
    pool_.post([state = state_, entry, args = std::move(args), window, reply = std::move(reply)] {
        reply(commands::run_command(*entry, *state, window, args));
    });
}

}  // namespace vellora::lib
