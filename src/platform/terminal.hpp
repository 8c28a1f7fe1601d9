#pragma once
// The debug terminal: a console window that follows launcher.log live. The
// command lines are built here as argument lists (the log path is always one
// argument, never parsed by a shell on Linux) so they can be checked without
// opening a window.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vellora::platform {

struct TerminalCommand {
    std::string program;
    std::vector<std::string> args;
    bool operator==(const TerminalCommand&) const = default;
};

// Windows: powershell -NoLogo -NoExit -Command "Get-Content -Path '<path>'
// -Wait", single quotes of the path doubled, started in a console of its own
// (SpawnOptions::new_console). Not through cmd /c start: cmd would expand
// %NAME% inside the path, and the process kept would be cmd, gone at once,
// so the window could be neither found again nor closed.
TerminalCommand windows_terminal_command(const std::string& log_path);

// Terminal emulators tried on Linux, in order of preference.
const std::vector<std::string>& linux_terminal_emulators();

// How `emulator` (one of the names above) runs `tail -F` on the log.
TerminalCommand linux_terminal_command(const std::string& emulator, const std::string& log_path);

using ProgramLookup = std::function<std::optional<std::filesystem::path>(const std::string& name)>;

// The first emulator the lookup finds (PATH by default), as a full command
// line; nullopt when none is installed.
std::optional<TerminalCommand> find_linux_terminal(const std::string& log_path, const ProgramLookup& lookup = {});

// This system's terminal following the log at `log_path`: the Windows
// console above, or the first Linux emulator found. The file is made when
// missing, since the terminal follows it. Throws vellora::Error when it
// cannot be made or no emulator is installed ("no terminal emulator found
// (tried ...)"). Implemented in terminal_posix.cpp / terminal_win.cpp.
TerminalCommand log_terminal_command(const std::filesystem::path& log_path);

}  // namespace vellora::platform
