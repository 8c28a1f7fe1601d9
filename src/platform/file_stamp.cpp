/*
 * Reads a file's size, times and identity from its metadata, and gives nullopt for whatever is not
 * a regular file. Both systems fill the same FileStamp with times in nanoseconds since 1970, so
 * callers can compare two stamps of a name with ==.
 */
#include "platform/file_stamp.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace vellora::platform {

#ifdef _WIN32

namespace {

// FILETIME counts 100 ns from 1601; from 1970 in nanoseconds it fits 64 bits.
std::int64_t filetime_ns(std::int64_t hundreds) {
    constexpr std::int64_t kFrom1601To1970 = 116'444'736'000'000'000;
    // The offset goes first, as the larger 1601-based count times 100 would overflow 64 bits. A
    // value 10'000'000 above the offset gives 1'000'000'000, one second after 1970 began.
    return (hundreds - kFrom1601To1970) * 100;
}

}  // namespace

std::optional<FileStamp> regular_file_stamp(const std::filesystem::path& path) {
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link or junction itself, which
    // then fails the attribute check below.
    HANDLE handle = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    // Both queries use the one open handle, so they describe the same file even if the name is
    // replaced meanwhile.
    bool read = ::GetFileInformationByHandle(handle, &info) &&
                ::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof(basic));
    ::CloseHandle(handle);
    if (!read) return std::nullopt;
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) {
        return std::nullopt;
    }
    return FileStamp{
        .size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
        .modified_ns = filetime_ns(basic.LastWriteTime.QuadPart),
        .changed_ns = filetime_ns(basic.ChangeTime.QuadPart),
        .file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
        .volume = info.dwVolumeSerialNumber,
    };
}

#else

namespace {

std::int64_t nanoseconds(const struct timespec& t) {
    // Widened before multiplying, so the product is computed in 64 bits: 2 s and 5 ns give
    // 2'000'000'005.
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + static_cast<std::int64_t>(t.tv_nsec);
}

}  // namespace

std::optional<FileStamp> regular_file_stamp(const std::filesystem::path& path) {
    struct stat st {};
    // lstat describes a link itself, which then fails the regular-file test.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileStamp{
        .size = static_cast<std::uint64_t>(st.st_size),
        .modified_ns = nanoseconds(st.st_mtim),
        .changed_ns = nanoseconds(st.st_ctim),
        .file = static_cast<std::uint64_t>(st.st_ino),
        .volume = static_cast<std::uint64_t>(st.st_dev),
    };
}

#endif

}  // namespace vellora::platform
