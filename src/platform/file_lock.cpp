/*
 * Takes an exclusive lock on a whole file without waiting, and holds it for as long as the
 * FileLock object lives. try_lock opens the file, locks it and hands the open handle or descriptor
 * to the object, which is its single owner from then on. Moving passes that ownership on and
 * leaves the source empty, so each lock is released once.
 */
#include "platform/file_lock.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#include <system_error>

#include "core/error.hpp"
#include "platform/utf8_path.hpp"

namespace vellora::platform {
namespace fs = std::filesystem;

namespace {

void create_parent(const fs::path& path) {
    const fs::path parent = path.parent_path();
    if (parent.empty()) return;
    std::error_code ec;
    // A folder that exists already is no error, so processes starting together can all pass here.
    fs::create_directories(parent, ec);
    if (ec) throw Error(fmt::format("failed to create {}", platform::path_text(parent))).caused_by(ec);
}

}  // namespace

#ifdef _WIN32

std::optional<FileLock> FileLock::try_lock(const fs::path& path) {
    create_parent(path);
    // Shared access for everyone: the file only carries the lock; handles
    // are not inherited by child processes (no security attributes).
    HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        throw Error(fmt::format("failed to open lock file {}", platform::path_text(path)))
            .caused_by(std::system_category().message(static_cast<int>(::GetLastError())));
    }
    // A zeroed OVERLAPPED starts the range at byte 0, and the two MAXDWORD halves of the length
    // stretch it over any file size.
    OVERLAPPED whole{};
    if (!::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
        // Fetched before CloseHandle, which could overwrite it.
        DWORD error = ::GetLastError();
        ::CloseHandle(handle);
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return std::nullopt;
        throw Error(fmt::format("failed to lock {}", platform::path_text(path)))
            .caused_by(std::system_category().message(static_cast<int>(error)));
    }
    return FileLock(path, handle);
}

void FileLock::release() noexcept {
    // Null means nothing is held, as after a move, so a repeated release does nothing.
    if (!handle_) return;
    // Unlocking must name the same range that was locked.
    OVERLAPPED whole{};
    ::UnlockFileEx(handle_, 0, MAXDWORD, MAXDWORD, &whole);
    ::CloseHandle(handle_);
    handle_ = nullptr;
}

FileLock::FileLock(FileLock&& other) noexcept : path_(std::move(other.path_)), handle_(other.handle_) {
    other.handle_ = nullptr;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        // The lock held so far is dropped before the other is taken over; without the self-check,
        // a self-move would release its own lock.
        release();
        path_ = std::move(other.path_);
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

#else

std::optional<FileLock> FileLock::try_lock(const fs::path& path) {
    create_parent(path);
    // Close-on-exec: a game started while the lock is held must not keep it.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // O_NOFOLLOW makes the open fail when the path is a link, which ends here as an error, not as
    // "held by another".
    if (fd < 0) {
        throw Error(fmt::format("failed to open lock file {}", platform::path_text(path)))
            .caused_by(errno_code());
    }
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return FileLock(path, fd);
        int error = errno;
        // A signal may interrupt flock; that says nothing about the lock, so it is tried again.
        if (error == EINTR) continue;
        ::close(fd);
        if (error == EWOULDBLOCK) return std::nullopt;
        throw Error(fmt::format("failed to lock {}", platform::path_text(path))).caused_by(std::strerror(error));
    }
}

void FileLock::release() noexcept {
    if (fd_ < 0) return;
    ::close(fd_);  // drops the lock
    fd_ = -1;
}

// The source gets -1, so its destructor cannot close the descriptor that now belongs here.
FileLock::FileLock(FileLock&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_) { other.fd_ = -1; }

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        release();
        path_ = std::move(other.path_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

#endif

FileLock::~FileLock() { release(); }

}  // namespace vellora::platform
