#include <io.h>
#include <windows.h>

#include <algorithm>

#include "core/error.hpp"
#include "platform/app_files.hpp"
#include "platform/utf8_path.hpp"
#include "platform/windows_text.hpp"

namespace vellora::platform {
namespace fs = std::filesystem;

namespace {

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

}  // namespace

void narrow_to_owner(const fs::path&) {}
void keep_folder_private(const fs::path&) {}

unsigned mode_for_replacement(const fs::path&, unsigned new_file_mode, bool) { return new_file_mode; }

// The C runtime reads the read-only attribute; the access list is the
// system's to enforce when the write comes.
bool may_write(const fs::path& path) { return ::_waccess(path.c_str(), 2) == 0; }

std::string replace_file(const fs::path& temp, const fs::path& target) {
    // Replaces the old file in one step; WRITE_THROUGH returns once the
    // rename is on disk, as fsync and rename do on POSIX.
    if (!::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return windows_error_message(::GetLastError());
    }
    return {};
}

void append_line(const fs::path& path, const std::string& line) {
    // FILE_APPEND_DATA alone: every write goes to the end, so concurrent
    // writers (and the debug terminal reading) never interleave mid-line.
    HANDLE file = ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw Error(fmt::format("failed to open {}", path_text(path))).caused_by(windows_error_message(::GetLastError()));
    }
    write_all(file, line + "\n");
    ::CloseHandle(file);
}

}  // namespace vellora::platform
