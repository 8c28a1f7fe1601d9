#include "services/launcher_install/agent.hpp"

#include <system_error>

#include "config/env.hpp"
#include "core/error.hpp"
#include "core/strings.hpp"
#include "services/launcher/folder_lock.hpp"
#include "services/launcher/paths.hpp"
#include "services/launcher_install/verified_file.hpp"
#include "services/launcher_manifest/file_hash.hpp"
#include "storage/log.hpp"
#include "platform/utf8_path.hpp"

namespace vellora::services::launcher_install {
namespace fs = std::filesystem;
namespace {

constexpr const char* kStalePrefix = "authlib-injector";
constexpr const char* kDownloadEnding = ".download";

std::string pinned_sha256() {
    auto value = config::env_optional("AUTHLIB_INJECTOR_SHA256");
    return value ? to_lower_ascii(trim(*value)) : std::string();
}

std::vector<std::string> candidate_urls() {
    return {config::env_string("AUTHLIB_INJECTOR_URL", "")};
}

// Why one host did not deliver the jar; `as_is` when the error is thrown
// as it stands once no other host remains (a broken body, a wrong
// checksum), else it becomes the cause of "failed to download".
struct HostFailure {
    Error error;
    bool as_is = false;
};

// One download of the jar from `source`, written beside the target and
// renamed over it only when complete (and matching the pinned checksum), so
// a failed write never leaves a jar that later launches would take as
// present. Returns why the host failed; throws when the jar cannot be
// written, which no other host would change.
std::optional<HostFailure> fetch_agent(const http::Client& client, const http::FileSource& source,
                                       const fs::path& target, const std::string& expected, std::stop_token stop,
                                       const launcher::ByteProgress& on_bytes) {
    VerifiedFileWriter writer(target, target.parent_path() / kAuthlibInjectorFileName);
    StreamOutcome outcome;
    http::Response response;
    try {
        response = client.stream(
            http::Request::get(source.url).with_stop(stop).bounded_by(http::BodyBound::declared).within_cap(),
            launcher::counting_sink(writer.sink(outcome), on_bytes));
    } catch (const std::exception& e) {
        if (outcome.file_error) throw Error("failed to write authlib-injector.jar", *outcome.file_error);
        if (outcome.head_success) return HostFailure{Error("failed to read authlib-injector response body", e), true};
        return HostFailure{Error(fmt::format("request failed for {}", source.url), e), false};
    }
    if (outcome.file_error) throw Error("failed to write authlib-injector.jar", *outcome.file_error);
    if (!response.success()) {
        return HostFailure{Error(ErrorKind::http_status, fmt::format("{} answered {}", source.url, response.status_text())),
                           false};
    }
    try {
        writer.commit(kAuthlibInjectorFileName, expected);
    } catch (const Error& e) {
        if (e.kind() == ErrorKind::checksum) {
            return HostFailure{Error("authlib-injector.jar does not match AUTHLIB_INJECTOR_SHA256", e), true};
        }
        throw Error("failed to write authlib-injector.jar", e);
    }
    return std::nullopt;
}

bool present(const fs::path& path) {
    std::error_code ec;
    auto status = fs::status(path, ec);
    return !ec && fs::exists(status);
}

}  // namespace

std::optional<fs::path> find_authlib_injector_jar(const fs::path& root) {
    fs::path jar = root / "javaagent" / kAuthlibInjectorFileName;
    if (!present(jar)) return std::nullopt;
    // With a pinned checksum a jar on disk is trusted only when it matches:
    // the agent runs inside the game with the player's token.
    std::string expected = pinned_sha256();
    if (!expected.empty()) {
        try {
            auto [actual, size] = launcher_manifest::sha256_file_hex_and_size(jar);
            if (actual != expected) {
                log_debugf("authlib-injector jar refused path={} expected={} actual={}", platform::path_text(jar),
                           expected, actual);
                return std::nullopt;
            }
        } catch (const std::exception& e) {
            log_debugf("authlib-injector jar refused path={} reason={}", platform::path_text(jar), chain_text(e));
            return std::nullopt;
        }
    }
    return jar;
}

void cleanup_stale_authlib_injectors(const fs::path& directory) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(directory, ec)) || ec) return;
    fs::directory_iterator it(directory, ec);
    if (ec) throw Error(fmt::format("failed to read {}", platform::path_text(directory))).caused_by(ec);
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = platform::path_text(it->path().filename());
        // Older jars, and the temporary files of downloads that never ended
        // ("<jar>.<random>.download"; "<jar>.download" before that).
        bool stale_jar = name.size() >= 16 && name.starts_with(kStalePrefix) && name.ends_with(".jar") &&
                         name != kAuthlibInjectorFileName;
        bool leftover = name.starts_with(kAuthlibInjectorFileName) && name.ends_with(kDownloadEnding);
        if (!stale_jar && !leftover) continue;
        std::error_code rm;
        fs::remove(it->path(), rm);
        if (rm) {
            throw Error(fmt::format("failed to remove stale {}", platform::path_text(it->path())))
                .caused_by(rm);
        }
    }
    if (ec) throw Error(fmt::format("failed to read {}", platform::path_text(directory))).caused_by(ec);
}

fs::path ensure_authlib_injector(const fs::path& root, const http::Client& client, std::stop_token stop,
                                 http::FileHosts* hosts, const launcher::ByteProgress& on_bytes) {
    if (auto found = find_authlib_injector_jar(root)) return *found;
    // Every assembly shares the jar: installs of two assemblies, or a launch
    // and an install, take turns, and the second finds the first one's jar.
    auto lock = launcher::lock_for_writing(launcher::agent_lock_file(root), "another download of the javaagent",
                                           {.stop = stop});
    if (auto found = find_authlib_injector_jar(root)) return *found;
    fs::path directory = root / "javaagent";
    std::error_code ec;
    fs::create_directories(directory, ec);
    if (ec) throw Error("failed to create javaagent directory").caused_by(ec);
    cleanup_stale_authlib_injectors(directory);

    fs::path target = directory / kAuthlibInjectorFileName;
    std::string expected = pinned_sha256();
    std::optional<http::FileHosts> own_hosts;
    if (!hosts) own_hosts.emplace(client.mirrors());
    http::FileHosts& file_hosts = hosts ? *hosts : *own_hosts;
    // Why the last host failed (a stall, a refused address, a status, a
    // broken body, a wrong checksum) stays the cause of the final error;
    // with mirrors, the final error names every host tried and why.
    std::optional<HostFailure> last_failure;
    http::HostFailures failures;
    for (const auto& url : candidate_urls()) {
        if (!http::parse_url(url)) {
            log_debugf("authlib-injector candidate skipped url={} reason=invalid url", url);
            continue;
        }
        for (const auto& source : file_hosts.sources(url, expected)) {
            auto failure = fetch_agent(client, source, target, expected, stop, on_bytes);
            if (!failure) {
                std::error_code size_error;
                auto bytes = fs::file_size(target, size_error);
                file_hosts.served(source.host, size_error ? 0 : bytes);
                return target;
            }
            log_debugf("authlib-injector candidate failed url={} reason={}", source.url, failure->error.chain_text());
            file_hosts.failed(source.host, failure->error.kind() == ErrorKind::network_stalled);
            failures.add(source.host, failure->error);
            last_failure = std::move(failure);
        }
    }
    if (!last_failure) throw Error("failed to download authlib-injector.jar");
    if (failures.size() > 1) throw failures.error("failed to download authlib-injector.jar");
    if (last_failure->as_is) throw last_failure->error;
    throw Error("failed to download authlib-injector.jar", last_failure->error);
}

}  // namespace vellora::services::launcher_install
