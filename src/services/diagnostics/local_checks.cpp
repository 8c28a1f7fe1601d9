/*
 * Inspects the local installation and turns what it finds into check rows: whether the game folder
 * can be written and has room, which Java each assembly would use, and whether a Discord socket
 * exists. installed_assemblies scans the disk, and its result feeds java_checks, which needs the
 * base version found there to pick a runtime. Filesystem queries mostly use error codes instead of
 * exceptions, so an unreadable folder yields fewer results or a poorer verdict and the remaining
 * checks can go on.
 */
#include "services/diagnostics/local_checks.hpp"

#include <atomic>
#include <fstream>

#include "config/endpoints.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/strings.hpp"
#include "services/discord/ipc.hpp"
#include "services/launcher_runtime/java.hpp"
#include "platform/app_files.hpp"
#include "platform/local_connection.hpp"
#include "platform/utf8_path.hpp"
#include "storage/storage.hpp"

namespace vellora::services::diagnostics {
namespace fs = std::filesystem;
namespace {

// 4 GiB, in bytes; a writable folder with less free space gets a warning.
constexpr std::uintmax_t kLowSpace = 4ull << 30;

// Divides by 2^30 and keeps one decimal: 1610612736 bytes print as "1.5 GiB".
std::string gib(std::uintmax_t bytes) { return fmt::format("{:.1f} GiB", static_cast<double>(bytes) / (1ull << 30)); }

// Counts the regular files below a folder and their bytes; links are not followed.
void count_files(const fs::path& folder, std::uint64_t& files, std::uint64_t& bytes) {
    std::error_code ec;
    // A missing folder sets ec, the loop body never runs and the counters keep their values. They
    // are added to, not reset, so the caller must start them at zero.
    fs::recursive_directory_iterator it(folder, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code st;
        // is_regular_file follows links and would accept a link to a file, hence the separate
        // is_symlink test.
        if (!it->is_regular_file(st) || it->is_symlink(st)) continue;
        ++files;
        bytes += it->file_size(st);
    }
}

// The base version (the document without "inheritsFrom") among versions/*/*.json.
std::string base_version(const fs::path& data_directory) {
    std::error_code ec;
    std::string fallback;
    for (fs::directory_iterator it(data_directory / "versions", ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        // The suffix is appended with += because replace_extension would damage dotted versions:
        // "1.20.1" would become "1.20.json" instead of "1.20.1.json".
        fs::path document = it->path() / it->path().filename();
        document += ".json";
        std::ifstream in(document);
        if (!in) continue;
        // With exceptions switched off, malformed JSON gives a discarded value, which is not an
        // object, so the entry is skipped.
        json value = json::parse(in, nullptr, false);
        if (!value.is_object()) continue;
        std::string id = platform::path_text(it->path().filename());
        if (!member(value, "inheritsFrom")) return id;
        // Remembers the first inheriting version in directory order, used only if no document
        // without "inheritsFrom" turns up. With no readable document the result is "".
        if (fallback.empty()) fallback = id;
    }
    return fallback;
}

}  // namespace

CheckResult game_folder_check(const fs::path& game_directory) {
    CheckResult result;
    result.name = "game folder";
    result.details["path"] = platform::path_text(game_directory);
    std::error_code ec;
    fs::path existing = game_directory;
    // Climbs until something exists. A root is its own parent, which would loop forever without
    // the break; a relative path such as "games" ends in an empty path instead.
    while (!existing.empty() && !fs::exists(existing, ec)) {
        if (existing == existing.parent_path()) break;
        existing = existing.parent_path();
    }
    bool made = existing == game_directory;
    bool writable = false;
    if (made) {
        // The process id keeps two doctors running at once from sharing a probe file. The stream
        // is a temporary that closes at the end of its statement, before the file is looked for
        // and removed.
        fs::path probe = game_directory / fmt::format(".vellora-doctor-{}", platform::current_process_id());
        { std::ofstream(probe) << "probe"; }
        writable = fs::exists(probe, ec);
        fs::remove(probe, ec);
    } else {
        // Nothing is created while the folder does not exist; the nearest existing parent is only
        // asked about its permissions.
        writable = !existing.empty() && platform::may_write(existing);
    }
    // Resets ec, which the calls above may have set, so from here on it speaks only for the
    // free-space query. If that fails, the row says the space is unknown and gives no low-space
    // warning.
    auto space = fs::space(existing.empty() ? fs::path(".") : existing, ec);
    std::string free_text = ec ? "free space unknown" : gib(space.available) + " free";
    if (!ec) result.details["freeBytes"] = space.available;
    // Lack of write access is tested first and outranks low space.
    if (!writable) {
        result.verdict = Verdict::Failed;
        result.summary = fmt::format("{} is not writable{}; choose another folder in the settings",
                                     platform::path_text(game_directory),
                                     made ? "" : " (nor is " + platform::path_text(existing) + ")");
    } else if (!ec && space.available < kLowSpace) {
        result.verdict = Verdict::Warning;
        result.summary = fmt::format("{} is writable, but only {}", platform::path_text(game_directory), free_text);
    } else {
        result.summary = fmt::format("{} is writable{}, {}", platform::path_text(game_directory),
                                     made ? "" : " (made at the first install)", free_text);
    }
    return result;
}

std::vector<InstalledAssembly> installed_assemblies(const fs::path& game_directory) {
    std::vector<InstalledAssembly> out;
    std::error_code ec;
    fs::path data_root = game_directory / "game_data" / "assembly";
    for (fs::directory_iterator it(data_root, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (!it->is_directory(ec)) continue;
        InstalledAssembly a;
        a.name = platform::path_text(it->path().filename());
        a.data_directory = it->path();
        // The game directory mirrors the data directory's name and may not exist yet, in which
        // case its file count stays 0.
        a.game_directory = game_directory / "game" / "assembly" / it->path().filename();
        a.version = base_version(a.data_directory);
        count_files(a.data_directory, a.data_files, a.bytes);
        // Adds to the same a.bytes as the call before, so the total covers both directories.
        count_files(a.game_directory, a.game_files, a.bytes);
        out.push_back(std::move(a));
    }
    // Directory iteration has no defined order; sorting by name keeps the rows and the bundle's
    // list stable between runs.
    std::sort(out.begin(), out.end(), [](const auto& x, const auto& y) { return x.name < y.name; });
    return out;
}

std::vector<CheckResult> java_checks(const fs::path& game_directory, const std::vector<InstalledAssembly>& assemblies,
                                     const models::LauncherSettings& settings, const Platform& platform) {
    namespace runtime = launcher_runtime;
    std::vector<CheckResult> out;
    if (assemblies.empty()) {
        out.push_back({.name = "java", .verdict = Verdict::Ok, .summary = "no assembly installed yet", .details = {}});
        return out;
    }
    for (const auto& a : assemblies) {
        CheckResult result;
        result.name = "java for " + a.name;
        bool modern = runtime::is_modern_minecraft(a.version);
        std::string java;
        // The path from the settings counts only where an external Java is allowed and the setting
        // is not blank; otherwise the runtime folder below the game directory is used, chosen by
        // whether the version is modern.
        if (runtime::external_java_allowed() && !is_blank(settings.java_path)) {
            java = runtime::resolve_java_binary(settings.java_path, settings.debug_console_enabled, platform);
        } else {
            java = platform::path_text(runtime::java_runtime_executable(
                runtime::java_runtime_folder(game_directory, modern), modern, settings.debug_console_enabled, platform));
        }
        result.details["minecraft"] = a.version;
        result.details["java"] = java;
        // A bare command name such as "java" has no folder part, so an existence test would look
        // in the working directory. Such names go straight to the version probe.
        bool bare_name = platform::utf8_path(java).parent_path().empty();
        if (!bare_name && !path_exists(platform::utf8_path(java))) {
            // An absent runtime is only a warning, since the first launch fetches it. A Java that
            // is there but reports no version fails the check.
            result.verdict = Verdict::Warning;
            result.summary = fmt::format("Minecraft {}: {} is not downloaded yet; the first launch downloads it",
                                         a.version.empty() ? "?" : a.version, java);
        } else if (auto probe = runtime::probe_java_version(java); probe.major) {
            result.details["javaVersion"] = *probe.major;
            result.summary =
                fmt::format("Minecraft {}: Java {} at {}", a.version.empty() ? "?" : a.version, *probe.major, java);
        } else {
            result.verdict = Verdict::Failed;
            result.summary = fmt::format("Minecraft {}: {} does not run", a.version.empty() ? "?" : a.version, java);
            if (!probe.not_started.empty()) result.summary += ": " + probe.not_started;
        }
        out.push_back(std::move(result));
    }
    return out;
}

CheckResult discord_check() {
    CheckResult result;
    result.name = "discord";
    // With presence disabled the function returns before looking for sockets, so a missing Discord
    // brings no warning.
    if (!config::DiscordConfig::from_env().is_enabled()) {
        result.summary = "presence is turned off for this launcher";
        return result;
    }
    for (const auto& candidate : discord::discord_ipc_candidates()) {
        std::error_code ec;
        // Only the file type is tested and no connection is tried. The first socket among the
        // candidates decides, and a path that cannot be examined counts as no socket.
        if (fs::is_socket(candidate, ec)) {
            result.summary = "Discord's socket is at " + platform::path_text(candidate);
            return result;
        }
    }
    result.verdict = Verdict::Warning;
    result.summary = "no Discord socket: the game shows in Discord once Discord runs";
    return result;
}

}  // namespace vellora::services::diagnostics
