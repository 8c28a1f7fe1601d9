/*
 * Makes sure the log file exists, then builds the PowerShell command that follows it.
 */
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "core/error.hpp"
#include "platform/terminal.hpp"
#include "platform/utf8_path.hpp"

namespace vellora::platform {

TerminalCommand log_terminal_command(const std::filesystem::path& log_path) {
    // No _O_TRUNC, so existing text stays; _O_NOINHERIT keeps the descriptor out of child
    // processes.
    int fd = ::_wopen(log_path.c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0) throw Error(std::strerror(errno));
    ::_close(fd);
    return windows_terminal_command(path_text(log_path));
}

}  // namespace vellora::platform
