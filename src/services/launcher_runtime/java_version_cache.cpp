/*
 * Answers which major version a Java binary has from a small JSON list, and runs the probe when
 * the list holds no entry for that path with the same stamp. A lookup resolves the path, stamps
 * the file and scans the list; a miss probes and rewrites the whole list with the new answer last.
 * When the file cannot be read or written, the cost is another probe, not a failed launch.
 */
#include "services/launcher_runtime/java_version_cache.hpp"

#include <filesystem>

#include "core/json.hpp"
#include "platform/file_stamp.hpp"
#include "platform/utf8_path.hpp"
#include "services/launcher_runtime/java.hpp"
#include "storage/log.hpp"
#include "storage/storage.hpp"

namespace vellora::services::launcher_runtime {
namespace fs = std::filesystem;
namespace {

// Room for the two runtimes and a few of the player's own Javas; the
// oldest answers go first.
constexpr std::size_t kMaxRemembered = 8;

json identity_of(const platform::FileStamp& stamp) {
    return {{"size", stamp.size}, {"modifiedNs", stamp.modified_ns}, {"file", stamp.file}, {"volume", stamp.volume}};
}

// The remembered answers, oldest first; an unreadable file counts as none.
json read_answers() {
    try {
        auto value = storage::read_json_value(kJavaVersionsFile);
        if (value && value->is_array()) return *value;
    } catch (const std::exception& e) {
        log_debugf("[launcher.java] {} is not readable, probing again: {}", kJavaVersionsFile, e.what());
    }
    return json::array();
}

}  // namespace

std::optional<std::string> remembered_java_version(const std::string& java, int timeout_ms, std::stop_token stop) {
    const fs::path binary = platform::utf8_path(java);
    std::error_code ec;
    // Links to one binary resolve to the same path and so share an entry. A bare name, or a path
    // that does not resolve, ends with no stamp and goes straight to the probe.
    const fs::path real = binary.has_parent_path() ? fs::canonical(binary, ec) : fs::path();
    const auto stamp = real.empty() || ec ? std::nullopt : platform::regular_file_stamp(real);
    if (!stamp) return detect_java_version(java, timeout_ms, std::move(stop));

    const std::string key = platform::path_text(real);
    const json identity = identity_of(*stamp);
    json answers = read_answers();
    // A hit returns without rewriting the file, so entries keep the order in which they were
    // probed, not last used.
    for (const auto& answer : answers) {
        if (answer.is_object() && answer.value("path", "") == key && answer.value("identity", json()) == identity &&
            answer.contains("major") && answer["major"].is_string()) {
            return answer["major"].get<std::string>();
        }
    }

    auto major = detect_java_version(java, timeout_ms, std::move(stop));
    if (!major) return major;  // nothing worth remembering: a later launch probes again
    json kept = json::array();
    // Leaves out the earlier entry for this path, so a replaced binary never has two answers.
    for (auto& answer : answers) {
        if (answer.is_object() && answer.value("path", "") != key) kept.push_back(std::move(answer));
    }
    while (kept.size() >= kMaxRemembered) kept.erase(kept.begin());
    // At most seven entries remain here, so the list ends with eight or fewer.
    kept.push_back({{"path", key}, {"identity", identity}, {"major", *major}});
    try {
        storage::write_json_value(kJavaVersionsFile, ordered_json::parse(kept.dump()));
    } catch (const std::exception& e) {
        log_debugf("[launcher.java] the probe's answer was not remembered: {}", e.what());
    }
    return major;
}

}  // namespace vellora::services::launcher_runtime
