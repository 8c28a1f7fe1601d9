#include "services/diagnostics/local_checks.hpp"

#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

#include <atomic>
#include <fstream>

#include "config/endpoints.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/strings.hpp"
#include "services/api/account_files.hpp"
#include "services/discord/ipc.hpp"
#include "services/launcher_runtime/java.hpp"
#include "services/secrets/key_file.hpp"
#include "services/secrets/secrets.hpp"
#include "platform/utf8_path.hpp"
#include "storage/storage.hpp"

namespace vellora::services::diagnostics {
namespace fs = std::filesystem;
namespace {

constexpr std::uintmax_t kLowSpace = 4ull << 30;

std::string gib(std::uintmax_t bytes) { return fmt::format("{:.1f} GiB", static_cast<double>(bytes) / (1ull << 30)); }

std::string mode_text(fs::perms perms) { return fmt::format("{:04o}", static_cast<unsigned>(perms) & 07777); }

bool any(fs::perms perms, fs::perms bits) { return (perms & bits) != fs::perms::none; }

// Counts the regular files below a folder and their bytes; links are not followed.
void count_files(const fs::path& folder, std::uint64_t& files, std::uint64_t& bytes) {
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code st;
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
        fs::path document = it->path() / it->path().filename();
        document += ".json";
        std::ifstream in(document);
        if (!in) continue;
        json value = json::parse(in, nullptr, false);
        if (!value.is_object()) continue;
        std::string id = platform::path_text(it->path().filename());
        if (!member(value, "inheritsFrom")) return id;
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
    while (!existing.empty() && !fs::exists(existing, ec)) {
        if (existing == existing.parent_path()) break;
        existing = existing.parent_path();
    }
    bool made = existing == game_directory;
    bool writable = false;
    if (made) {
        fs::path probe = game_directory / fmt::format(".vellora-doctor-{}", ::getpid());
        { std::ofstream(probe) << "probe"; }
        writable = fs::exists(probe, ec);
        fs::remove(probe, ec);
    } else {
#ifdef _WIN32
        writable = !existing.empty() && ::_waccess(existing.c_str(), 2) == 0;
#else
        writable = !existing.empty() && ::access(existing.c_str(), W_OK) == 0;
#endif
    }
    auto space = fs::space(existing.empty() ? fs::path(".") : existing, ec);
    std::string free_text = ec ? "free space unknown" : gib(space.available) + " free";
    if (!ec) result.details["freeBytes"] = space.available;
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
        a.game_directory = game_directory / "game" / "assembly" / it->path().filename();
        a.version = base_version(a.data_directory);
        count_files(a.data_directory, a.data_files, a.bytes);
        count_files(a.game_directory, a.game_files, a.bytes);
        out.push_back(std::move(a));
    }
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
        if (runtime::external_java_allowed() && !is_blank(settings.java_path)) {
            java = runtime::resolve_java_binary(settings.java_path, settings.debug_console_enabled, platform);
        } else {
            java = platform::path_text(runtime::java_runtime_executable(
                runtime::java_runtime_folder(game_directory, modern), modern, settings.debug_console_enabled, platform));
        }
        result.details["minecraft"] = a.version;
        result.details["java"] = java;
        bool bare_name = platform::utf8_path(java).parent_path().empty();
        if (!bare_name && !path_exists(platform::utf8_path(java))) {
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
    if (!config::DiscordConfig::from_env().is_enabled()) {
        result.summary = "presence is turned off for this launcher";
        return result;
    }
    for (const auto& candidate : discord::discord_ipc_candidates()) {
        std::error_code ec;
        if (fs::is_socket(candidate, ec)) {
            result.summary = "Discord's socket is at " + platform::path_text(candidate);
            return result;
        }
    }
    result.verdict = Verdict::Warning;
    result.summary = "no Discord socket: the game shows in Discord once Discord runs";
    return result;
}

#ifdef _WIN32

CheckResult keyring_check() {
    CheckResult result;
    result.name = "keyring";
    // DPAPI keeps no key: a probe sealed and opened in memory writes nothing.
    result.details["store"] = "key file";
    try {
        auto vault = secrets::current_vault();
        if (vault.open(vault.seal("vellora doctor")) != "vellora doctor") fail("a sealed value did not open to itself");
        result.summary = "saved sign-ins are sealed with the key in the key file";
    } catch (const std::exception& e) {
        result.verdict = Verdict::Failed;
        result.summary = "saved sign-ins cannot be sealed: " + chain_text(e);
    }
    return result;
}

#else

CheckResult keyring_check() {
    CheckResult result;
    result.name = "keyring";
    // Looks only: a missing key is reported, never made (a sign-in makes it).
    auto keyring = secrets::current_keyring();
    secrets::Keyring::Answer answer{.status = secrets::Keyring::Status::Unavailable, .key = {}, .reason = "no desktop keyring"};
    if (keyring) answer = keyring->lookup();
    const bool in_keyring = answer.status != secrets::Keyring::Status::Unavailable;
    result.details["store"] = in_keyring ? "desktop keyring" : "key file";
    if (!in_keyring) result.details["keyring"] = answer.reason;

    const fs::path key_path = storage::app_dir() / secrets::kKeyFileName;
    std::optional<std::string> file_key;
    try {
        file_key = secrets::KeyFile(key_path).read();
    } catch (const std::exception& e) {
        result.verdict = Verdict::Failed;
        result.summary = "saved sign-ins sealed with the key file cannot be opened: " + chain_text(e);
        return result;
    }
    result.details["keyFile"] = file_key ? "present" : "absent";

    switch (answer.status) {
        case secrets::Keyring::Status::Found:
            if (answer.key.size() != secrets::kKeySize) {
                result.verdict = Verdict::Failed;
                result.summary = "saved sign-ins sealed in the desktop keyring cannot be opened: its data key is damaged";
            } else {
                result.summary = "saved sign-ins are sealed with the key in the desktop keyring";
            }
            break;
        case secrets::Keyring::Status::Missing:
            result.summary = "the desktop keyring answers; it holds no key yet, the next sign-in makes one";
            break;
        case secrets::Keyring::Status::Unavailable:
            result.summary = file_key ? fmt::format("saved sign-ins are sealed with the key in the key file {} "
                                                    "(no desktop keyring: {})",
                                                    platform::path_text(key_path), answer.reason)
                                      : fmt::format("no desktop keyring ({}); the next sign-in makes the key file {}",
                                                    answer.reason, platform::path_text(key_path));
            break;
    }
    return result;
}

#endif

CheckResult app_dir_check(const fs::path& app_dir) {
    CheckResult result;
    result.name = "application directory";
    std::error_code ec;
    auto dir_perms = fs::status(app_dir, ec).permissions();
    if (ec) {
        result.verdict = Verdict::Failed;
        result.summary = fmt::format("{} cannot be read: {}", platform::path_text(app_dir), ec.message());
        return result;
    }
    result.details["path"] = platform::path_text(app_dir);
#ifdef _WIN32
    // Windows has no owner/group/other modes (the library reports every
    // folder as 0777); the folder sits in the user's profile, whose access
    // list keeps other users out, and the secrets in it are sealed by DPAPI.
    result.summary = fmt::format("{} is in the user's profile", platform::path_text(app_dir));
    return result;
#endif
    result.details["mode"] = mode_text(dir_perms);
    std::vector<std::string> problems;
    if (any(dir_perms, fs::perms::group_write | fs::perms::others_write)) {
        problems.push_back(fmt::format("the folder is writable by other users ({})", mode_text(dir_perms)));
    }
    for (const char* name : {secrets::kKeyFileName, api::kSessionFile, api::kGmlAuthFile}) {
        auto perms = fs::status(app_dir / name, ec).permissions();
        if (ec) continue;
        result.details[name] = mode_text(perms);
        if (any(perms, fs::perms::group_all | fs::perms::others_all)) {
            problems.push_back(fmt::format("{} is open to other users ({})", name, mode_text(perms)));
        }
    }
    if (!problems.empty()) {
        result.verdict = Verdict::Failed;
        std::string joined;
        for (const auto& p : problems) joined += (joined.empty() ? "" : "; ") + p;
        result.summary =
            joined + fmt::format("; run chmod 700 {} and chmod 600 on its files", platform::path_text(app_dir));
    } else {
        result.summary =
            fmt::format("{} ({}) keeps its secrets to its owner", platform::path_text(app_dir), mode_text(dir_perms));
    }
    return result;
}

}  // namespace vellora::services::diagnostics
