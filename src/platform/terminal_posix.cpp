/*
 * Makes sure the log file exists, then picks an installed terminal emulator to follow it.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/ranges.h>

#include "core/error.hpp"
#include "platform/terminal.hpp"

namespace vellora::platform {

TerminalCommand log_terminal_command(const std::filesystem::path& log_path) {
    // Without O_TRUNC an existing log keeps its text; the mode matters only when the file is
    // created here.
    int fd = ::open(log_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw Error(std::strerror(errno));
    ::close(fd);
    auto found = find_linux_terminal(log_path.string());
    if (!found) fail("no terminal emulator found (tried {})", fmt::join(linux_terminal_emulators(), ", "));
    return *found;
}

}  // namespace vellora::platform
