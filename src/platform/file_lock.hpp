#pragma once
// Advisory locks between processes, one lock file per folder that must have
// a single writer (an assembly, a Java runtime, the agent jar's folder).
//
// The lock belongs to the open lock file (flock(2) on Linux, LockFileEx on
// Windows), so the system drops it however its holder ends, SIGKILL and
// crashes included: a lock file left on disk never blocks anyone. Lock files
// are never deleted either: a holder of a deleted file and a holder of its
// re-created successor would both believe they are alone.
//
// Two FileLock objects of one process exclude each other as two processes
// do, so two commands of one `serve` session are serialised the same way.
#include <filesystem>
#include <optional>

namespace vellora::platform {

class FileLock {
public:
    // Creates the lock file (and its folder) when missing and takes the lock
    // when nobody holds it; nullopt when another holder has it. Throws Error
    // ("failed to open lock file {}") with the system's reason.
    static std::optional<FileLock> try_lock(const std::filesystem::path& path);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();  // releases the lock

    const std::filesystem::path& path() const { return path_; }

private:
    void release() noexcept;

    std::filesystem::path path_;
#ifdef _WIN32
    void* handle_ = nullptr;
    explicit FileLock(std::filesystem::path path, void* handle) : path_(std::move(path)), handle_(handle) {}
#else
    int fd_ = -1;
    explicit FileLock(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
#endif
};

}  // namespace vellora::platform
