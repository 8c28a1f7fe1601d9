#pragma once
// The command table: every command the UI can call, with its mode. The
// handlers live in commands/<area>/.
#include <span>
#include <string_view>

#include "commands/command.hpp"

namespace vellora::commands {

std::span<const CommandSpec> command_table();

// Exact, case-sensitive lookup; nullptr when the name is not in the table.
const CommandSpec* find_command(std::string_view name);

// Runs a handler and turns its outcome into the answer: the result, or the
// outermost message of its error (a stall beneath it instead, and
// "cancelled" once the program is closing). The single boundary filter of
// commands.
Answer run_command(const CommandSpec& entry, state::AppState& state, const std::string& window, const json& args);

// The answer for a name that is not in the table.
Answer command_not_found(std::string_view name);

}  // namespace vellora::commands
