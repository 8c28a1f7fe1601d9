/*
 * Takes a file lock by polling: try, announce the wait once, sleep, try again, until the lock is
 * obtained or the stop token fires.
 */
#include "services/launcher/folder_lock.hpp"

#include "core/error.hpp"
#include "core/tasks.hpp"
#include "platform/utf8_path.hpp"
#include "storage/log.hpp"

namespace vellora::services::launcher {

platform::FileLock lock_for_writing(const std::filesystem::path& lock_file, std::string_view what,
                                    const LockWait& wait) {
    bool told = false;
    for (;;) {
        // Checked before the first try, so a stop already requested takes no lock even when it is
        // free. The sleep below covers a stop during the wait.
        if (wait.stop.stop_requested()) fail(ErrorKind::cancelled, "cancelled while waiting for {}", what);
        if (auto lock = platform::FileLock::try_lock(lock_file)) {
            if (told) log_debugf("lock taken after waiting path={}", platform::path_text(lock_file));
            return std::move(*lock);
        }
        if (!told) {
            told = true;
            log_debugf("waiting for {} lock={}", what, platform::path_text(lock_file));
            if (wait.on_wait) wait.on_wait();
        }
        if (!sleep_for(wait.poll, wait.stop)) fail(ErrorKind::cancelled, "cancelled while waiting for {}", what);
    }
}

}  // namespace vellora::services::launcher
