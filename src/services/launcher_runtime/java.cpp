#include "services/launcher_runtime/java.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <system_error>

#include "config/env.hpp"
#include "core/error.hpp"
#include "core/sha256.hpp"
#include "core/files.hpp"
#include "core/strings.hpp"
#include "platform/private_file.hpp"
#include "platform/process.hpp"
#include "platform/utf8_path.hpp"
#include "services/http/file_hosts.hpp"
#include "services/launcher/paths.hpp"
#include "services/launcher_runtime/archive.hpp"
#include "storage/log.hpp"

namespace fs = std::filesystem;

namespace vellora::services::launcher_runtime {

namespace {

using platform::path_text;

// Leading ASCII digits of a trimmed piece as a number; nullopt when there
// are none or they overflow.
std::optional<std::uint32_t> leading_number(const std::string& piece) {
    const std::string text = trim(piece);
    std::uint64_t value = 0;
    std::size_t digits = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > UINT32_MAX) return std::nullopt;
        ++digits;
    }
    if (digits == 0) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

enum class ArchiveKind { Zip, TarGz };

std::optional<ArchiveKind> archive_kind(const std::string& url) {
    if (url.ends_with(".zip")) return ArchiveKind::Zip;
    if (url.ends_with(".tar.gz") || url.ends_with(".tgz")) return ArchiveKind::TarGz;
    return std::nullopt;
}

std::string runtime_key(const char* prefix, bool modern, const Platform& platform) {
    return std::string(modern ? "JDK21_" : "JDK8_") + prefix + "_" + platform.env_suffix();
}

void remove_all_or_fail(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) throw Error(fmt::format("failed to remove {}", path_text(path))).caused_by(ec);
}

// Streams the body into `out` (the new file `target`) while hashing it;
// returns the digest. Closes `out`. `write_failed` tells a failure to write
// the file, which no other host would change, from one of the host.
std::string download_to_file(const http::Client& client, const std::string& url, std::FILE* out,
                             const fs::path& target, const std::stop_token& stop, bool& write_failed,
                             const launcher::ByteProgress& on_bytes) {
    struct Closer {
        std::FILE*& file;
        ~Closer() {
            if (file) std::fclose(file);
        }
    } closer{out};
    Sha256 hash;
    write_failed = false;
    http::Sink sink{
        .start = [](const http::Response& head) { return head.success(); },
        .data =
            [&](const char* data, std::size_t size) {
                hash.update(data, size);
                if (std::fwrite(data, 1, size, out) != size) {
                    write_failed = true;
                    throw Error(fmt::format("failed to write {}", path_text(target)));
                }
            },
    };
    http::Response response;
    try {
        response = client.stream(
            http::Request::get(url).with_stop(stop).bounded_by(http::BodyBound::declared).within_cap(),
            launcher::counting_sink(std::move(sink), on_bytes));
    } catch (const std::exception& e) {
        if (write_failed) throw Error(fmt::format("failed to write {}", path_text(target)), e);
        throw Error(fmt::format("failed to download {}", url), e);
    }
    if (!response.success()) fail(ErrorKind::http_status, "failed to download {} status={}", url, response.status_text());
    int closed = std::fclose(out);
    out = nullptr;
    if (closed != 0) {
        write_failed = true;
        throw Error(fmt::format("failed to write {}", path_text(target))).caused_by(errno_code());
    }
    return hash.hex_digest();
}

// Fetches the archive at `url` into a new file beside the runtime and checks
// it against `expected` when given. When the host fails (or the checksum
// differs) the client's mirrors are tried in turn; with mirrors, the final
// error names every host and why it failed. Returns the archive.
fs::path fetch_runtime_archive(const http::Client& client, const std::string& url,
                               const std::optional<std::string>& expected, const fs::path& runtime_folder,
                               const std::stop_token& stop, const launcher::ByteProgress& on_bytes) {
    http::FileHosts hosts(client.mirrors());
    const auto sources = hosts.sources(url, expected ? to_lower_ascii(*expected) : std::string());
    http::HostFailures failures;
    for (const auto& source : sources) {
        auto [file, archive] = platform::create_unique_private_file(runtime_folder, ".download");
        std::error_code ec;
        bool write_failed = false;
        try {
            const std::string digest = download_to_file(client, source.url, file, archive, stop, write_failed, on_bytes);
            if (expected && to_lower_ascii(*expected) != digest) {
                fail(ErrorKind::checksum, "java runtime archive {} does not match its checksum: expected {}, found {}",
                     source.url, to_lower_ascii(*expected), digest);
            }
            const auto size = fs::file_size(archive, ec);
            hosts.served(source.host, ec ? 0 : size);
            hosts.log_served("java runtime");
            return archive;
        } catch (const Error& e) {
            fs::remove(archive, ec);
            if (sources.size() == 1 || write_failed || e.kind() == ErrorKind::cancelled) throw;
            log_debugf("java runtime archive failed url={} reason={}", source.url, e.chain_text());
            hosts.failed(source.host, e.kind() == ErrorKind::network_stalled);
            failures.add(source.host, e);
        } catch (...) {
            fs::remove(archive, ec);
            throw;
        }
    }
    hosts.log_served("java runtime");
    throw failures.error("failed to download the java runtime archive");
}

// What a provisioning that did not finish leaves beside the runtime: its
// archive ("<name>.<random>.download"), its unpack ("<name>.<random>.unpacking"),
// a replaced runtime on its way out ("<name>.<random>.removing"), and the
// fixed "<name>.download" / "<name>.unpacking" of older versions. Only the
// holder of the runtime's lock may remove them: they could be another
// provisioning's otherwise.
void remove_runtime_leftovers(const fs::path& runtime_folder) {
    const fs::path parent = runtime_folder.parent_path();
    const std::string prefix = platform::path_text(runtime_folder.filename()) + ".";
    std::error_code ec;
    std::vector<fs::path> leftovers;
    for (fs::directory_iterator it(parent, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = platform::path_text(it->path().filename());
        if (!name.starts_with(prefix)) continue;
        if (name.ends_with(".download") || name.ends_with(".unpacking") || name.ends_with(".removing")) {
            leftovers.push_back(it->path());
        }
    }
    if (ec) throw Error(fmt::format("failed to read {}", path_text(parent))).caused_by(ec);
    for (const auto& path : leftovers) {
        log_debugf("removing java runtime leftover {}", path_text(path));
        remove_all_or_fail(path);
    }
}

// A new, empty folder "<runtime>.<random>.unpacking" beside the runtime.
fs::path create_staging_folder(const fs::path& runtime_folder) {
    std::error_code ec;
    fs::path staging;
    for (int attempt = 0; attempt < 16; ++attempt) {
        staging = runtime_folder;
        staging += "." + platform::random_name_tag() + ".unpacking";
        if (fs::create_directory(staging, ec)) return staging;
        if (ec) break;
    }
    throw Error(fmt::format("failed to create {}", path_text(staging))).caused_by(ec ? ec.message() : "name taken");
}

// Puts the unpacked folder in place of the runtime with renames only: at
// every moment the runtime's name holds either the old folder, nothing, or
// the complete new one, never a folder being emptied (which could still
// hold bin/java and pass for installed).
void replace_runtime_folder(const fs::path& staging, const fs::path& runtime_folder) {
    std::error_code ec;
    fs::path old;
    if (fs::exists(fs::symlink_status(runtime_folder, ec))) {
        old = runtime_folder;
        old += "." + platform::random_name_tag() + ".removing";
        fs::rename(runtime_folder, old, ec);
        if (ec) throw Error(fmt::format("failed to move {} aside", path_text(runtime_folder))).caused_by(ec);
    }
    fs::rename(staging, runtime_folder, ec);
    if (ec) {
        throw Error(fmt::format("failed to move {} into place", path_text(runtime_folder))).caused_by(ec);
    }
    if (!old.empty()) fs::remove_all(old, ec);  // a failure here is swept next time
}

}  // namespace

bool external_java_allowed() {
    const char* value = std::getenv("ALLOW_EXTERNAL_JAVA");
    return value && std::string(value) == "1";
}

std::string resolve_java_binary(const std::string& java_path_setting, bool console, const Platform& platform) {
    const std::string t = trim(java_path_setting);
    if (platform.os != Os::Windows) return t.empty() ? "java" : t;
    if (console) return t.empty() ? "java" : t;
    const std::string lower = to_lower_ascii(t);
    if (t.empty() || lower == "java" || lower == "java.exe") return "javaw.exe";
    // The last component, whichever separator the player used.
    const auto cut = t.find_last_of("/\\");
    const std::string last = to_lower_ascii(cut == std::string::npos ? t : t.substr(cut + 1));
    if (last == "java" || last == "java.exe") return t.substr(0, cut + 1) + "javaw.exe";
    return t;
}

bool is_modern_minecraft(const std::string& version_name) {
    const auto pieces = split(version_name, '.');
    auto piece = [&](std::size_t i, const char* missing) { return i < pieces.size() ? pieces[i] : std::string(missing); };
    auto major = leading_number(piece(0, ""));
    auto minor = leading_number(piece(1, ""));
    if (!major || !minor) return true;
    const std::uint32_t patch = leading_number(piece(2, "0")).value_or(0);
    if (*major > 1) return true;
    if (*major == 0) return false;
    return *minor > 16 || (*minor == 16 && patch >= 6);
}

fs::path java_runtime_folder(const fs::path& root, bool modern) {
    return root / "runtime" / (modern ? "jdk21" : "jdk8");
}

fs::path java_runtime_executable(const fs::path& runtime_folder, bool modern, bool console, const Platform& platform) {
    if (platform.os != Os::Windows) return runtime_folder / "bin" / "java";
    return runtime_folder / "bin" / (modern || console ? "java.exe" : "javaw.exe");
}

std::string resolve_java_runtime_url(bool modern, const Platform& platform) {
    const std::string key = runtime_key("URL", modern, platform);
    auto url = config::env_optional(key);
    if (!url) fail(ErrorKind::java_missing, "{} is not set", key);
    return *url;
}

platform::FileLock lock_java_runtime(const fs::path& runtime_folder, const launcher::LockWait& wait) {
    const fs::path root = runtime_folder.parent_path().parent_path();
    return launcher::lock_for_writing(launcher::runtime_lock_file(root, runtime_folder.filename().string()),
                                      "another launch installing this Java runtime", wait);
}

void ensure_java_runtime(const fs::path& runtime_folder, bool modern, const http::Client& client,
                         const Platform& platform, std::stop_token stop, const launcher::ByteProgress& on_bytes) {
    const std::string url = resolve_java_runtime_url(modern, platform);
    // Refused before anything is fetched: nothing could unpack it.
    const auto kind = archive_kind(url);
    if (!kind) fail("unsupported java archive type: {}", url);

    const fs::path parent = runtime_folder.parent_path();
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) throw Error(fmt::format("failed to create {}", path_text(parent))).caused_by(ec);
    remove_runtime_leftovers(runtime_folder);

    const fs::path archive =
        fetch_runtime_archive(client, url, config::env_optional(runtime_key("SHA256", modern, platform)), runtime_folder,
                              stop, on_bytes);

    fs::path staging;
    try {
        staging = create_staging_folder(runtime_folder);
        if (*kind == ArchiveKind::Zip) {
            extract_zip_strip_root(archive, staging, stop);
        } else {
            extract_tar_gz_strip_root(archive, staging, stop);
        }
        replace_runtime_folder(staging, runtime_folder);
    } catch (...) {
        if (!staging.empty()) fs::remove_all(staging, ec);
        fs::remove(archive, ec);
        throw;
    }
    fs::remove(archive, ec);
}

std::string resolve_java_binary_for_version(const fs::path& root, const std::string& version_name,
                                            const std::string& java_path_setting, bool console,
                                            const http::Client& client, const Platform& platform,
                                            const launcher::LockWait& wait, const launcher::ByteProgress& on_bytes) {
    if (external_java_allowed() && !is_blank(java_path_setting)) {
        return resolve_java_binary(java_path_setting, console, platform);
    }
    const bool modern = is_modern_minecraft(version_name);
    const fs::path folder = java_runtime_folder(root, modern);
    const fs::path executable = java_runtime_executable(folder, modern, console, platform);
    if (!path_exists(executable)) {
        auto lock = lock_java_runtime(folder, wait);
        // Another launch may have put it in place while this one waited.
        if (!path_exists(executable)) {
            log_debugf("java runtime missing, downloading: {} -> {}", modern ? "jdk21" : "jdk8", path_text(folder));
            ensure_java_runtime(folder, modern, client, platform, wait.stop, on_bytes);
        }
    }
    return path_text(executable);
}

std::optional<std::string> parse_java_version_output(const std::string& output) {
    std::istringstream tokens(output);
    std::vector<std::string> all;
    for (std::string token; tokens >> token;) all.push_back(token);
    for (const auto& token : all) {
        if (token.size() >= 2 && token.front() == '"' && token.back() == '"') {
            std::string inner = token.substr(1, token.size() - 2);
            std::string major = trim(inner.substr(0, inner.find('.')));
            if (!major.empty()) return major;
        }
    }
    for (const auto& token : all) {
        if (!token.empty() && token.find_first_not_of("0123456789") == std::string::npos) return token;
    }
    return std::nullopt;
}

JavaProbe probe_java_version(const std::string& java, int timeout_ms, std::stop_token stop) {
    JavaProbe probe;
    auto run = platform::run_captured(java, {"-version"}, timeout_ms, std::move(stop), &probe.not_started);
    if (run && !run->timed_out) probe.major = parse_java_version_output(utf8_lossy(run->err) + utf8_lossy(run->out));
    return probe;
}

std::optional<std::string> detect_java_version(const std::string& java, int timeout_ms, std::stop_token stop) {
    return probe_java_version(java, timeout_ms, std::move(stop)).major;
}

}  // namespace vellora::services::launcher_runtime
