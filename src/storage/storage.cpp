#include "storage/storage.hpp"

#ifdef _WIN32
#include <windows.h>

#include "platform/windows_text.hpp"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/strings.hpp"
#include "platform/private_file.hpp"
#include "platform/utf8_path.hpp"
#include "storage/paths.hpp"

namespace vellora::storage {
namespace fs = std::filesystem;

namespace {

#ifdef _WIN32

// Files and folders below the profile take its access list, which is the
// player's own: there are no modes to narrow.
void narrow_file_mode(const fs::path&) {}
void keep_private(const fs::path&) {}

// Writes all of `bytes` to a handle; false with GetLastError set on failure.
bool write_all(HANDLE file, const std::string& bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, data, chunk, &written, nullptr)) return false;
        data += written;
        left -= written;
    }
    return true;
}

std::string move_into_place(const fs::path& temp, const fs::path& target) {
    // Replaces the old file in one step; WRITE_THROUGH returns once the
    // rename is on disk, as fsync and rename do on POSIX.
    if (!::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return platform::windows_error_message(::GetLastError());
    }
    return {};
}

unsigned mode_for(const fs::path&, unsigned new_file_mode, bool) { return new_file_mode; }

#else

std::string errno_text(int code) { return std::strerror(code); }

// Narrows a regular file that others could read to 0600.
void narrow_file_mode(const fs::path& path) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0) ::chmod(path.c_str(), 0600);
}

// The application directory holds tokens, the stored password and a log with
// the player's e-mail and hardware id: it is 0700 and its files 0600. A
// directory left wider by an earlier version is narrowed when found, and the
// files it holds with it.
void keep_private(const fs::path& dir) {
    struct stat st{};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & 07777) == 0700) return;
    ::chmod(dir.c_str(), 0700);
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) narrow_file_mode(it->path());
}

std::string move_into_place(const fs::path& temp, const fs::path& target) {
    if (::rename(temp.c_str(), target.c_str()) != 0) return errno_text(errno);
    // The new name reaches the disk with the folder. The content is in place
    // already, so a folder that cannot be synced is no failure.
    fs::path folder = target.parent_path();
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return {};
}

// The mode the written file gets. A link at the target is replaced, not
// followed, so only a regular file there passes its mode on.
unsigned mode_for(const fs::path& target, unsigned new_file_mode, bool keep_existing_mode) {
    struct stat st{};
    if (keep_existing_mode && ::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 0777;
    return new_file_mode;
}

#endif

}  // namespace

fs::path app_dir() {
    fs::path base;
    if (auto home = home_dir()) {
        base = *home;
    } else if (auto config = config_dir()) {
        base = *config;
    }
    fs::path dir = base.empty() ? fs::path(kAppDirName) : base / kAppDirName;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) throw Error("failed to create config dir").caused_by(ec);
    keep_private(dir);
    return dir;
}

std::optional<json> read_json_value(const std::string& name) {
    fs::path path = app_dir() / name;
    std::error_code ec;
    auto st = fs::status(path, ec);
    if (ec || !fs::exists(st)) return std::nullopt;
    narrow_file_mode(path);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error(fmt::format("failed to read {}", platform::path_text(path))).caused_by(errno_code());
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) throw Error(fmt::format("failed to read {}", platform::path_text(path)));
    return with_context(fmt::format("failed to parse {}", platform::path_text(path)),
                        [&] { return parse_json(buffer.str()); });
}

void write_file_atomically(const fs::path& target, const std::string& bytes, unsigned new_file_mode,
                           bool keep_existing_mode) {
    // `reason`: a text, or an error code that may tell a full or read-only disk.
    auto failure = [&](const auto& reason) {
        return Error(fmt::format("failed to write {}", platform::path_text(target))).caused_by(reason);
    };
    // A fresh, unguessable name created exclusively: in a folder others can
    // write to, nothing they planted beside the target is ever written to.
    std::error_code ec;
    auto [file, temp] = platform::create_unique_private_file(target, ".tmp", ec);
    if (!file) throw failure(ec);
    std::string error = platform::fill_private_file(file, bytes, mode_for(target, new_file_mode, keep_existing_mode));
    if (error.empty()) error = move_into_place(temp, target);
    if (!error.empty()) {
        fs::remove(temp, ec);
        throw failure(error);
    }
}

void write_json_value(const std::string& name, const ordered_json& value) {
    // The application directory holds account data: readable by its owner
    // only, whatever mode the replaced file had.
    write_file_atomically(app_dir() / name, to_pretty(value), 0600, false);
}

void delete_file(const std::string& name) {
    fs::path path = app_dir() / name;
    std::error_code ec;
    auto st = fs::symlink_status(path, ec);
    if (ec || !fs::exists(st)) return;
    if (!fs::remove(path, ec) && ec) {
        throw Error(fmt::format("failed to delete {}", platform::path_text(path))).caused_by(ec);
    }
}

fs::path launcher_log_path() { return app_dir() / kLogFileName; }

#ifdef _WIN32

void append_log_line(const std::string& line) {
    fs::path path = launcher_log_path();
    // FILE_APPEND_DATA alone: every write goes to the end, so concurrent
    // writers (and the debug terminal reading) never interleave mid-line.
    HANDLE file = ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw Error(fmt::format("failed to open {}", platform::path_text(path)))
            .caused_by(platform::windows_error_message(::GetLastError()));
    }
    write_all(file, line + "\n");
    ::CloseHandle(file);
}

#else

void append_log_line(const std::string& line) {
    fs::path path = launcher_log_path();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) throw Error(fmt::format("failed to open {}", platform::path_text(path))).caused_by(errno_text(errno));
    // A log made by an earlier version was readable by every local user.
    struct stat st{};
    if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) ::fchmod(fd, 0600);
    // One write per line keeps concurrent writers from interleaving mid-line.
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

#endif

}  // namespace vellora::storage
