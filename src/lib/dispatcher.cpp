#include "lib/dispatcher.hpp"

namespace vellora::lib {

void Dispatcher::invoke(const std::string& name, json args, const std::string& window, Reply reply) {
    const commands::CommandSpec* spec = commands::find_command(name);
    if (!spec) {
        reply(commands::command_not_found(name));
        return;
    }
    if (spec->mode == commands::Mode::Sync) {
        reply(commands::run_command(*spec, state_, window, args));
        return;
    }
    pool_.post([this, spec, args = std::move(args), window, reply = std::move(reply)] {
        reply(commands::run_command(*spec, state_, window, args));
    });
}

}  // namespace vellora::lib
