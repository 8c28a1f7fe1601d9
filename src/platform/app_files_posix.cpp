/*
 * Keeps files private to their owner and changes them without exposing half-written content. The
 * narrowing functions are best effort and report nothing, while replace_file returns the system's
 * reason and append_line throws when it cannot open the file. Ask mode_for_replacement before
 * replace_file, because the rename takes the old file's mode away with it.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/error.hpp"
#include "platform/app_files.hpp"
#include "platform/utf8_path.hpp"

namespace vellora::platform {
namespace fs = std::filesystem;

void narrow_to_owner(const fs::path& file) {
    struct stat st{};
    // Any group or other bit triggers the change: 0644 leaves 044 and becomes 0600, while 0700 is
    // left alone.
    if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0) ::chmod(file.c_str(), 0600);
}

void keep_folder_private(const fs::path& folder) {
    struct stat st{};
    // A folder at exactly 0700 ends the work here, without a look at its files. Any other mode is
    // reset, special bits included.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & 07777) == 0700) return;
    ::chmod(folder.c_str(), 0700);
    std::error_code ec;
    // Goes one level deep: subfolders are not regular files, so they are passed over. A listing
    // error ends the loop instead of throwing.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) narrow_to_owner(it->path());
}

unsigned mode_for_replacement(const fs::path& target, unsigned new_file_mode, bool keep_existing_mode) {
    struct stat st{};
    // The mask drops the setuid, setgid and sticky bits: 04755 comes back as 0755.
    if (keep_existing_mode && ::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 0777;
    return new_file_mode;
}

bool may_write(const fs::path& path) { return ::access(path.c_str(), W_OK) == 0; }

std::string replace_file(const fs::path& temp, const fs::path& target) {
    if (::rename(temp.c_str(), target.c_str()) != 0) return std::strerror(errno);
    // The new name reaches the disk with the folder. The content is in place
    // already, so a folder that cannot be synced is no failure.
    fs::path folder = target.parent_path();
    // A bare file name has an empty parent path, which stands for the current folder.
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return {};
}

void append_line(const fs::path& path, const std::string& line) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) throw Error(fmt::format("failed to open {}", path_text(path))).caused_by(std::strerror(errno));
    // A file made by an earlier version was readable by every local user.
    struct stat st{};
    if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) ::fchmod(fd, 0600);
    std::string entry = line + "\n";
    const char* data = entry.data();
    std::size_t left = entry.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    ::close(fd);
}

}  // namespace vellora::platform
