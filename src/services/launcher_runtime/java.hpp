#pragma once
// Which Java runs the game: the player's own executable when the operator
// allows it (ALLOW_EXTERNAL_JAVA=1), else one of the two runtimes the
// launcher keeps below the game directory (runtime/jdk8 up to 1.16.5,
// runtime/jdk21 after), downloaded and unpacked on first use.
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

#include "core/platform.hpp"
#include "platform/file_lock.hpp"
#include "services/http/client.hpp"
#include "services/launcher/folder_lock.hpp"
#include "services/launcher/transfer_progress.hpp"

namespace vellora::services::launcher_runtime {

// True only when ALLOW_EXTERNAL_JAVA is exactly "1".
bool external_java_allowed();

// The player's setting adjusted to the console choice: on Windows a
// windowless "javaw.exe" unless the console is on.
std::string resolve_java_binary(const std::string& java_path_setting, bool console, const Platform& platform);

// 1.17 and newer, and anything that does not read as a release number.
bool is_modern_minecraft(const std::string& version_name);

std::filesystem::path java_runtime_folder(const std::filesystem::path& root, bool modern);
// bin/java on Linux; bin/java.exe, or bin/javaw.exe for the old runtime
// without the console, on Windows.
std::filesystem::path java_runtime_executable(const std::filesystem::path& runtime_folder, bool modern, bool console,
                                              const Platform& platform);

// JDK21_URL_<OS> (with a compiled-in default) or JDK8_URL_<OS> (none:
// "JDK8_URL_<OS> is not set").
std::string resolve_java_runtime_url(bool modern, const Platform& platform);

// The runtime's lock (paths.hpp runtime_lock_file): one provisioning of a
// runtime at a time, across processes.
platform::FileLock lock_java_runtime(const std::filesystem::path& runtime_folder, const launcher::LockWait& wait = {});

// Holding the runtime's lock: removes what killed provisionings left beside
// the runtime, downloads the archive into a new private file beside it
// ("<folder>.<random>.download", checked against JDK*_SHA256_<OS> when set),
// unpacks it without its top folder into a new folder beside it
// ("<folder>.<random>.unpacking") and renames that into place, so an unpack
// that did not finish never looks installed. A stop request ends the
// download or the unpack soon after (Error), leaving nothing behind. The
// archive's download reports its bytes to `on_bytes`.
void ensure_java_runtime(const std::filesystem::path& runtime_folder, bool modern, const http::Client& client,
                         const Platform& platform, std::stop_token stop = {},
                         const launcher::ByteProgress& on_bytes = {});

// A missing runtime is provisioned under its lock; a second launch waits
// (`wait`) and then finds it in place. `wait.stop` also stops the
// provisioning itself.
std::string resolve_java_binary_for_version(const std::filesystem::path& root, const std::string& version_name,
                                            const std::string& java_path_setting, bool console,
                                            const http::Client& client, const Platform& platform,
                                            const launcher::LockWait& wait = {},
                                            const launcher::ByteProgress& on_bytes = {});

// The major version printed by `java -version` ("21", or "1" for 1.8), for
// the log only. Gives up (nullopt) when the probe does not end in time or
// `stop` is requested.
inline constexpr int kJavaProbeTimeoutMs = 15000;
std::optional<std::string> detect_java_version(const std::string& java, int timeout_ms = kJavaProbeTimeoutMs,
                                               std::stop_token stop = {});
// The same probe, saying why it gave no version: the system's reason the
// program did not start, or empty (it ran out of time, or printed none).
struct JavaProbe {
    std::optional<std::string> major;
    std::string not_started;
};
JavaProbe probe_java_version(const std::string& java, int timeout_ms = kJavaProbeTimeoutMs, std::stop_token stop = {});
// The parsing half of the probe, over the captured output.
std::optional<std::string> parse_java_version_output(const std::string& output);

}  // namespace vellora::services::launcher_runtime
