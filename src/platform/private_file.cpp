/*
 * Creates files under names nobody else holds, fills them and tells which file a name or stream
 * refers to. create_unique_private_file joins a prefix, a tag from random_name_tag and an ending,
 * then lets create_private_file claim the name atomically. The stream it returns belongs to the
 * caller, who can pass it to fill_private_file, which writes, flushes and closes it. Both systems
 * report a taken name as std::errc::file_exists, because the retry loop depends on that one value.
 * file_identity reads the volume, file number and size, so a stream and a name can be compared.
 */
#include "platform/private_file.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <random>

#include "core/error.hpp"
#include "platform/utf8_path.hpp"
#ifdef _WIN32
#include "platform/windows_text.hpp"
#endif

namespace vellora::platform {
namespace fs = std::filesystem;

std::string random_name_tag() {
    // One seed per thread from the system's source, then a splitmix64 step
    // per name: constructing a random_device for every temporary file cost
    // more than writing a small file (it probes the processor, and cpuid
    // traps in a virtual machine). The name need not be secret: the file is
    // created exclusively and another name is tried when one is taken.
    thread_local std::uint64_t state = [] {
        std::random_device source;
        return (static_cast<std::uint64_t>(source()) << 32) ^ source();
    }();
    // The odd increment walks through the full 64-bit range before the state repeats; the shifts
    // and multiplications below then scatter neighbouring states into unlike values.
    state += 0x9e3779b97f4a7c15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
    // Keeps the low 32 bits and pads them with zeros, so a value of 0x1a2b gives "00001a2b" and
    // the tag has eight digits whatever the value.
    return fmt::format("{:08x}", static_cast<std::uint32_t>(z));
}

#ifdef _WIN32

std::FILE* create_private_file(const fs::path& path, std::error_code& ec) {
    // CREATE_NEW fails on any existing name, links included; the file takes
    // the folder's access list, which below the player's profile is theirs.
    HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = ::GetLastError();
        // Windows has two codes for a taken name. Both become file_exists, since in any other form
        // create_unique_private_file would give up instead of drawing a new name.
        ec = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS
                 ? std::make_error_code(std::errc::file_exists)
                 : std::error_code(static_cast<int>(error), std::system_category());
        return nullptr;
    }
    // On success the descriptor owns the handle, and later the stream owns the descriptor. Each
    // failure path therefore closes just the outermost owner: CloseHandle here, _close after a
    // failed _fdopen.
    int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(handle);
        ec = std::make_error_code(std::errc::too_many_files_open);
        return nullptr;
    }
    std::FILE* file = ::_fdopen(fd, "wb");
    if (!file) {
        ec = std::error_code(errno, std::generic_category());
        ::_close(fd);
        return nullptr;
    }
    ec.clear();
    return file;
}

namespace {

std::optional<FileIdentity> identity_of_handle(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) return std::nullopt;
    // Windows splits the wide numbers into 32-bit halves: a size with high part 1 and low part 0
    // is 4294967296 bytes.
    return FileIdentity{
        .volume = info.dwVolumeSerialNumber,
        .index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
        .size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
    };
}

}  // namespace

std::optional<FileIdentity> file_identity(std::FILE* file) {
    auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    return identity_of_handle(handle);
}

std::optional<FileIdentity> file_identity(const fs::path& path) {
    // Access 0 is enough to query attributes, and sharing everything avoids a clash with a program
    // that has the file open. The reparse flag opens a link itself rather than its target, and the
    // backup flag is what allows a directory to be opened.
    HANDLE handle = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    auto identity = identity_of_handle(handle);
    ::CloseHandle(handle);
    return identity;
}

#else

std::FILE* create_private_file(const fs::path& path, std::error_code& ec) {
    // O_EXCL also refuses a link planted under the name.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        ec = std::error_code(errno, std::generic_category());
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        // errno is saved before the cleanup calls can change it. The new file is then removed, as
        // the caller gets no stream through which to use it.
        ec = std::error_code(errno, std::generic_category());
        ::close(fd);
        ::unlink(path.c_str());
        return nullptr;
    }
    ec.clear();
    return file;
}

namespace {

FileIdentity identity_of(const struct stat& st) {
    return FileIdentity{.volume = static_cast<std::uint64_t>(st.st_dev),
                        .index = static_cast<std::uint64_t>(st.st_ino),
                        .size = static_cast<std::uint64_t>(st.st_size)};
}

}  // namespace

std::optional<FileIdentity> file_identity(std::FILE* file) {
    struct stat st {};
    if (::fstat(::fileno(file), &st) != 0) return std::nullopt;
    return identity_of(st);
}

std::optional<FileIdentity> file_identity(const fs::path& path) {
    struct stat st {};
    // lstat describes a link itself, so a link put in place of the file yields a different
    // identity from the file it points to.
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return identity_of(st);
}

#endif

UniqueFile create_unique_private_file(const fs::path& prefix, std::string_view ending, std::error_code& ec) {
    // A taken name is another job's file, something planted, or an
    // astronomically unlikely repeat of the digits: draw again rather than
    // touch it.
    constexpr int kAttempts = 16;
    fs::path path;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // Starts again from the prefix in each round; otherwise the tags of failed attempts would
        // pile up. The += appends without a separator: prefix "dir/a" and ending ".tmp" give a
        // name such as "dir/a.00001a2b.tmp".
        path = prefix;
        path += "." + random_name_tag() + std::string(ending);
        if (std::FILE* file = create_private_file(path, ec)) return {file, path};
        // Another name only helps when this one is taken; a missing folder or a full disk would
        // fail the same way again. After 16 taken names, ec still holds file_exists.
        if (ec != std::errc::file_exists) break;
    }
    return {nullptr, path};
}

UniqueFile create_unique_private_file(const fs::path& prefix, std::string_view ending) {
    std::error_code ec;
    UniqueFile created = create_unique_private_file(prefix, ending, ec);
    if (!created.file) {
        // The path in the message is the last name tried, including its tag, not the bare prefix.
        throw Error(fmt::format("failed to write {}", platform::path_text(created.path))).caused_by(ec);
    }
    return created;
}

std::string fill_private_file(std::FILE* file, std::string_view bytes, unsigned mode) {
    std::string error;
    // Keeps the first reason only. An empty reason changes nothing, which lets the result of
    // flush_to_disk be passed in directly.
    auto failed = [&](std::string reason) {
        if (error.empty()) error = std::move(reason);
    };
    auto errno_text = [] { return std::generic_category().message(errno); };
#ifdef _WIN32
    (void)mode;
#else
    if (::fchmod(::fileno(file), static_cast<mode_t>(mode)) != 0) failed(errno_text());
#endif
    if (error.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) failed(errno_text());
    if (error.empty()) failed(flush_to_disk(file));
    // Runs even after an earlier failure, so the stream is gone in every case and the caller must
    // not use it again. Closing can itself report a write error, so its result counts too.
    if (std::fclose(file) != 0) failed(errno_text());
    return error;
}

std::string flush_to_disk(std::FILE* file) {
    // The order matters: fflush moves the C library's buffer to the system, and the sync below
    // covers only what the system already has.
    if (std::fflush(file) != 0) return std::generic_category().message(errno);
#ifdef _WIN32
    if (!::FlushFileBuffers(reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file))))) {
        return windows_error_message(::GetLastError());
    }
#else
    if (::fsync(::fileno(file)) != 0) return std::generic_category().message(errno);
#endif
    return {};
}

}  // namespace vellora::platform
