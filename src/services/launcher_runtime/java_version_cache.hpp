#pragma once
// The Java probe's answer, remembered by the binary's identity: a launch
// does not start a JVM to learn what the last one already learned. The
// answers live in java-versions.json in the application directory, keyed by
// the binary's real path, each with the file's size, modification time and
// file number; a binary that changed in any of them is probed again.
#include <optional>
#include <stop_token>
#include <string>

namespace vellora::services::launcher_runtime {

inline constexpr const char* kJavaVersionsFile = "java-versions.json";

// As detect_java_version, from the remembered answer when the binary is the
// one it was given for. A name without a folder (found on PATH) is always
// probed: it has no identity of its own.
std::optional<std::string> remembered_java_version(const std::string& java, int timeout_ms,
                                                   std::stop_token stop = {});

}  // namespace vellora::services::launcher_runtime
