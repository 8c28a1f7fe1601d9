#pragma once
// One writer per folder, across processes and within one: an install of an
// assembly, the provisioning of a Java runtime and the download of the agent
// jar each hold the lock of what they write for as long as they write it.
// Only the holder creates and removes temporary files there, so it may
// sweep the leftovers of a writer that was killed.
//
// A second writer waits rather than fails: it was asked for the same result
// (an assembly ready, a runtime in place), which the first one is producing,
// so after the wait it mostly verifies and reuses instead of handing the
// player an error to retry by hand. The wait says so in the progress and ends
// with the operation's stop token.
#include <chrono>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string_view>

#include "platform/file_lock.hpp"

namespace vellora::services::launcher {

struct LockWait {
    std::stop_token stop;
    // Called once, when the lock is held elsewhere, before waiting.
    std::function<void()> on_wait;
    // How often a waiter looks again.
    std::chrono::milliseconds poll{100};
};

// Takes the lock of `lock_file`, waiting while another writer holds it.
// Fails with "cancelled while waiting for {what}" when stop is requested.
platform::FileLock lock_for_writing(const std::filesystem::path& lock_file, std::string_view what,
                                    const LockWait& wait = {});

}  // namespace vellora::services::launcher
