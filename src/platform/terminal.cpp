#include "platform/terminal.hpp"

#include "core/strings.hpp"
#include "platform/process.hpp"

namespace vellora::platform {
namespace {

constexpr const char* kTitle = "Vellora Launcher log";

// "--" keeps a log path that starts with "-" from being read as an option.
std::vector<std::string> tail_command(const std::string& log_path) { return {"tail", "-F", "--", log_path}; }

}  // namespace

TerminalCommand windows_terminal_command(const std::string& log_path) {
    std::string script = "Get-Content -Path '" + replace_all(log_path, "'", "''") + "' -Wait";
    return {"powershell", {"-NoLogo", "-NoExit", "-Command", script}};
}

const std::vector<std::string>& linux_terminal_emulators() {
    static const std::vector<std::string> names = {"x-terminal-emulator", "gnome-terminal", "konsole",
                                                   "xfce4-terminal", "xterm"};
    return names;
}

TerminalCommand linux_terminal_command(const std::string& emulator, const std::string& log_path) {
    TerminalCommand c{emulator, {}};
    if (emulator == "gnome-terminal") {
        c.args = {"--"};
    } else if (emulator == "xfce4-terminal") {
        c.args = {"--title", kTitle, "-x"};  // -x: the rest of the line is the command and its arguments
    } else if (emulator == "xterm") {
        c.args = {"-T", kTitle, "-e"};
    } else {
        c.args = {"-e"};  // x-terminal-emulator and konsole: -e takes the command and its arguments
    }
    auto tail = tail_command(log_path);
    c.args.insert(c.args.end(), tail.begin(), tail.end());
    return c;
}

std::optional<TerminalCommand> find_linux_terminal(const std::string& log_path, const ProgramLookup& lookup) {
    for (const auto& name : linux_terminal_emulators()) {
        auto found = lookup ? lookup(name) : find_in_path(name);
        if (!found) continue;
        auto command = linux_terminal_command(name, log_path);
        command.program = found->string();
        return command;
    }
    return std::nullopt;
}

}  // namespace vellora::platform
