/*
 * Maps a whole file read-only into memory, with one implementation for Windows and one for POSIX.
 * The constructor opens the file, takes its size, maps it and closes the descriptor or handle; the
 * destructor only removes the mapping. An empty file is never mapped, and its data pointer stays
 * on an empty string literal, so it is not null.
 */
#include "services/updater/mapped_file.hpp"

#ifdef _WIN32
#include <windows.h>

#include "platform/windows_text.hpp"
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#include "core/error.hpp"
#include "core/strings.hpp"
#include "platform/utf8_path.hpp"

namespace vellora::services::updater {

#ifdef _WIN32

MappedFile::MappedFile(const std::filesystem::path& path)
    : data_(reinterpret_cast<const unsigned char*>("")), mapped_(nullptr) {
    auto failure = [&](DWORD err) {
        return Error(fmt::format("failed to read {}", platform::path_text(path)))
            .caused_by(platform::windows_error_message(err));
    };
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw failure(::GetLastError());
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file, &size)) {
        // Saved first, because CloseHandle may overwrite the last error.
        DWORD err = ::GetLastError();
        ::CloseHandle(file);
        throw failure(err);
    }
    size_ = static_cast<std::size_t>(size.QuadPart);
    // Windows refuses to map a file of length zero, so an empty file skips this step and is not an
    // error.
    if (size_ > 0) {
        HANDLE mapping = ::CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (mapping) {
            mapped_ = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
            ::CloseHandle(mapping);  // the view keeps the mapping alive
        }
        if (!mapped_) {
            DWORD err = ::GetLastError();
            ::CloseHandle(file);
            throw failure(err);
        }
        data_ = static_cast<const unsigned char*>(mapped_);
    }
    ::CloseHandle(file);
}

MappedFile::~MappedFile() {
    if (mapped_) ::UnmapViewOfFile(mapped_);
}

#else

MappedFile::MappedFile(const std::filesystem::path& path)
    : data_(reinterpret_cast<const unsigned char*>("")), mapped_(MAP_FAILED) {
    auto failure = [&](int err) {
        return Error(fmt::format("failed to read {}", platform::path_text(path))).caused_by(std::strerror(err));
    };
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw failure(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // The destructor does not run when a constructor throws, so the descriptor is closed here,
        // after errno is saved from being changed by close.
        int err = errno;
        ::close(fd);
        throw failure(err);
    }
    size_ = static_cast<std::size_t>(st.st_size);
    // mmap fails with EINVAL for length zero.
    if (size_ > 0) {
        mapped_ = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped_ == MAP_FAILED) {
            int err = errno;
            ::close(fd);
            throw failure(err);
        }
        data_ = static_cast<const unsigned char*>(mapped_);
    }
    ::close(fd);  // the mapping stays valid without the descriptor
}

MappedFile::~MappedFile() {
    // mmap reports failure as MAP_FAILED, not null, so that value marks "nothing mapped" here.
    if (mapped_ != MAP_FAILED) ::munmap(mapped_, size_);
}

#endif

}  // namespace vellora::services::updater
