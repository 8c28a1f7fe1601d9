/*
 * Installs one server's assembly into a game directory while holding that assembly's write lock.
 * Three phases run in order: the files of the assembly manifest, those of an optional game
 * manifest, and the optional mods the player chose. The manifest phases fetch, filter by platform,
 * build jobs, download and then clean up if the policy asks for it. One shared context carries the
 * folders, the verified-file index, the host records and the running totals through them. The
 * index is saved whether the phases succeed or fail; the java agent follows, and a summary is
 * returned as the last progress record.
 */
#include "services/launcher_install/install.hpp"

#include <chrono>

#include "core/error.hpp"
#include "core/strings.hpp"
#include "services/launcher/folder_lock.hpp"
#include "services/launcher/paths.hpp"
#include "services/launcher/transfer_progress.hpp"
#include "services/launcher_install/agent.hpp"
#include "services/launcher_install/cleanup.hpp"
#include "services/launcher_install/phases.hpp"
#include "services/launcher_install/planning.hpp"
#include "services/launcher_install/policy.hpp"
#include "services/launcher_install/verified_index.hpp"
#include "services/launcher_manifest/platform_filter.hpp"
#include "services/launcher_manifest/version_files.hpp"
#include "services/optional_mods/optional_mods.hpp"
#include "state/app_state.hpp"
#include "storage/log.hpp"
#include "platform/utf8_path.hpp"

namespace vellora::services::launcher_install {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Sums the counters of the download phases for the final log line and progress record; the java
// agent is not counted in them.
struct Totals {
    std::uint64_t downloaded = 0;
    std::uint64_t reused = 0;
    std::uint64_t from_index = 0;
    std::uint64_t hashed = 0;
    std::uint64_t hashed_bytes = 0;
    void add(const PhaseCounters& c) {
        downloaded += c.downloaded;
        reused += c.reused;
        from_index += c.from_index;
        hashed += c.hashed;
        hashed_bytes += c.hashed_bytes;
    }
};

// Shared state of the steps of one install.
struct Install {
    state::AppState& app;
    const http::Client& client;
    const models::ServerProfile& profile;
    const InstallOptions& options;
    std::optional<InstallUserContext> context;
    fs::path root;
    fs::path data_dir;
    fs::path game_dir;
    VerifiedIndex* index = nullptr;
    // How the file hosts fared: set aside in one phase, set aside for all.
    http::FileHosts* hosts = nullptr;
    Totals totals;
    // Set again when the assembly files are about to be checked, so the reported duration leaves
    // out the lock wait and the fetching of the assembly manifest.
    Clock::time_point files_started = Clock::now();

    // Call it only after install_assembly has set `index` and `hosts`; both are copied as
    // pointers, and the null defaults would make the phase hash every present file and keep its
    // own host records.
    DownloadPlan download_plan(InstallPhase phase) const {
        return {.phase = phase, .timings = options.download, .stop = options.stop, .index = index, .hosts = hosts};
    }
    void report(InstallPhase phase, std::string detail) { PhaseReporter(app, phase).report(std::move(detail)); }
};

// Moved out of the fetched document, which is not used for them again.
std::vector<json> take_manifest_files(json& payload) {
    auto files = payload.find("files");
    // A missing or non-array list gives an empty result rather than an error; each caller decides
    // what an empty list means.
    if (files == payload.end() || !files->is_array()) return {};
    auto& array = files->get_ref<json::array_t&>();
    // The array keeps its length but its elements are moved from, so `payload` may afterwards be
    // read only for its other keys.
    return std::vector<json>(std::make_move_iterator(array.begin()), std::make_move_iterator(array.end()));
}

// Folders that exist already are not an error. Both paths must be set before this runs.
void create_folders(Install& in) {
    std::error_code ec;
    fs::create_directories(in.data_dir, ec);
    if (ec) throw Error("failed to create assembly data directory").caused_by(ec);
    fs::create_directories(in.game_dir, ec);
    if (ec) throw Error("failed to create assembly game directory").caused_by(ec);
}

void install_assembly_files(Install& in, const std::string& manifest_url) {
    log_debugf("loading assembly manifest url={}", manifest_url);
    json manifest = launcher_manifest::fetch_json_value(in.client, manifest_url, in.options.fetch, in.options.stop);
    log_debugf("manifest fetched url={}", manifest_url);
    // Points into `manifest`, which therefore has to stay alive as long as the payload is read.
    json* payload = manifest.is_object() && manifest.contains("payload") ? &manifest["payload"] : nullptr;
    if (!payload || !payload->is_object()) throw Error(ErrorKind::manifest_invalid, "assembly manifest payload is missing");
    auto files = take_manifest_files(*payload);
    // Counted now because the list is moved into the platform filter below.
    const std::size_t listed = files.size();
    auto policy = compile_manifest_policy(parse_directory_policy(*payload, false, {}));

    auto entries = launcher_manifest::filter_files_for_current_platform(std::move(files), in.app.platform());
    log_debugf("manifest files total={} filtered={}", listed, entries.size());
    // An assembly without files for this platform is an error, unlike the game manifest, whose
    // empty list just ends its phase.
    if (entries.empty()) throw Error(ErrorKind::manifest_invalid, "assembly manifest has no files for current platform");

    if (auto version_url = launcher_manifest::version_metadata_url(entries, in.profile)) {
        log_debugf("version metadata url={}", *version_url);
        in.report(InstallPhase::version_document, "Читаем описание версии Minecraft");
        json document = launcher_manifest::fetch_json_value(in.client, *version_url, in.options.fetch, in.options.stop);
        // The version's files join the entries before jobs are built, so they pass through the
        // same policy, download and cleanup as the listed ones.
        launcher_manifest::append_version_metadata_files(entries, document, in.app.platform());
        log_debugf("files after version expansion={}", entries.size());
    }

    in.report(InstallPhase::assembly_files, fmt::format("Проверяем и загружаем {} файлов сборки", entries.size()));
    in.files_started = Clock::now();
    auto jobs = prepare_manifest_work_items(in.profile, in.data_dir, entries, std::nullopt, policy, in.context);
    // Has to come before the download, whose own temporary files follow the same naming pattern.
    // The assembly lock is held, so another install of this assembly is not writing here.
    remove_leftover_downloads(jobs);
    in.totals.add(download_manifest_files(in.app, in.client, jobs, in.download_plan(InstallPhase::assembly_files)));
    // Reached only when every job succeeded, since a failed download throws: a broken install
    // removes no extra files. The cleanup gets the full job list, including files that were
    // reused.
    if (policy.cleanup) {
        in.report(InstallPhase::assembly_cleanup, "Очищаем лишние файлы сборки");
        cleanup_extraneous_files(in.data_dir, jobs, policy);
    }
}

// The game manifest is optional: without an address, or when the fetch yields no document, the
// phase ends quietly. A document that did arrive but has no payload object fails the install.
void install_game_files(Install& in) {
    auto url = derive_game_manifest_url(in.profile);
    if (!url) return;
    in.report(InstallPhase::game_manifest, "Получаем манифест игровых модов");
    log_debugf("loading game manifest url={}", *url);
    auto manifest = launcher_manifest::fetch_optional_json_value(in.client, *url, in.options.fetch, in.options.stop);
    if (!manifest) return;
    json* payload = manifest->is_object() && manifest->contains("payload") ? &(*manifest)["payload"] : nullptr;
    if (!payload || !payload->is_object()) throw Error(ErrorKind::manifest_invalid, "game manifest payload is missing");
    auto files = take_manifest_files(*payload);
    // Kept in a variable of its own because the jobs below also need its root.
    auto parsed = parse_directory_policy(*payload, true, {"mods"});
    auto policy = compile_manifest_policy(parsed);
    auto entries = launcher_manifest::filter_files_for_current_platform(std::move(files), in.app.platform());
    // Returns before the cleanup too, so a manifest with nothing for this platform leaves the game
    // folder as it is.
    if (entries.empty()) return;
    in.report(InstallPhase::game_files, fmt::format("Проверяем и загружаем {} игровых файлов", entries.size()));
    auto jobs = prepare_manifest_work_items(in.profile, in.game_dir, entries, parsed.root, policy, in.context);
    remove_leftover_downloads(jobs);
    in.totals.add(download_manifest_files(in.app, in.client, jobs, in.download_plan(InstallPhase::game_files)));
    if (policy.cleanup) {
        in.report(InstallPhase::game_cleanup, "Очищаем лишние игровые файлы");
        cleanup_extraneous_files(in.game_dir, jobs, policy);
    }
}

// Runs after the game cleanup, whose job list does not contain these mods. Only a failure to fetch
// the catalogue is tolerated; once mods are chosen, a failed download fails the install like any
// other.
void install_optional_mods(Install& in) {
    std::vector<models::OptionalMod> mods;
    try {
        mods = optional_mods::fetch_optional_mods(in.client, in.app.endpoints, in.profile);
    } catch (const std::exception& e) {
        // The optional mods are a bonus: without the catalogue the game still runs.
        log_debugf("optional mods skipped: {}", chain_text(e));
        return;
    }
    // Mods that do not fit the profile are dropped before the stored selection is applied, so an
    // old choice cannot bring one back.
    mods = optional_mods::filter_mods_for_profile(mods, in.profile);
    auto chosen = optional_mods::chosen_mods(mods, optional_mods::read_selection(in.profile));
    if (chosen.empty()) return;
    auto jobs = prepare_optional_mod_work_items(in.game_dir, chosen);
    if (jobs.empty()) return;
    in.report(InstallPhase::optional_mods, fmt::format("Downloading optional mods: {}", jobs.size()));
    remove_leftover_downloads(jobs);
    in.totals.add(download_manifest_files(in.app, in.client, jobs, in.download_plan(InstallPhase::optional_mods)));
}

}  // namespace

// Runs the whole install and returns the final progress record; failures leave as exceptions. The
// order is fixed: lock, folders, index, file phases, index save, agent.
models::DownloadProgress install_assembly(state::AppState& app, const http::Client& client,
                                          const models::ServerProfile& profile, const std::string& game_directory,
                                          const std::optional<models::UserProfile>& player,
                                          const InstallOptions& options) {
    log_debugf("install_assembly enter profile={} manifest_url={} game_directory={}", profile.name,
               debug_optional(profile.manifest_url ? &*profile.manifest_url : nullptr), game_directory);
    // The members without a value yet are filled in below, before the first phase that reads them.
    Install in{.app = app,
               .client = client,
               .profile = profile,
               .options = options,
               .context = user_context_from_profile(player),
               .root = platform::utf8_path(game_directory),
               .data_dir = {},
               .game_dir = {},
               .index = nullptr,
               .hosts = nullptr,
               .totals = {},
               .files_started = Clock::now()};
    in.report(InstallPhase::assembly_manifest, "Получаем манифест сборки");
    std::string manifest_url = profile.manifest_url ? trim(*profile.manifest_url) : "";
    // Trimmed first, so an address of blanks counts as missing. This fails before the lock is
    // taken or a folder is created.
    if (manifest_url.empty()) throw Error("assembly manifestUrl is empty");
    in.data_dir = launcher::assembly_data_directory(in.root, profile);
    in.game_dir = launcher::assembly_game_directory(in.root, profile);
    // Held to the end: another window, the CLI or a script installing the
    // same assembly waits here, then finds the files verified and reuses them.
    auto lock = launcher::lock_for_writing(
        launcher::assembly_lock_file(in.root, profile), "another install of this server",
        {.stop = options.stop, .on_wait = [&] {
             in.report(InstallPhase::assembly_manifest, "Waiting for another install of this server to finish");
         }});
    create_folders(in);

    // Read only with the lock held: after a wait, the index then includes what the other install
    // saved, which is what lets its files be reused.
    auto index_file = launcher::assembly_verified_index_file(in.root, profile);
    auto index =
        options.verify_all ? VerifiedIndex::fresh(index_file, in.root) : VerifiedIndex::load(index_file, in.root);
    // Points to a local of this function, which outlives every phase called from here.
    in.index = &index;
    http::FileHosts hosts(client.mirrors());
    in.hosts = &hosts;
    // What each host served, whether the install ends well or not.
    struct LogServed {
        // The guard is declared after `hosts`, so it is destroyed first and the reference is still
        // valid when the destructor logs.
        const http::FileHosts& hosts;
        ~LogServed() { hosts.log_served("install"); }
    } log_served{hosts};
    try {
        install_assembly_files(in, manifest_url);
        install_game_files(in);
        in.report(InstallPhase::agent, "Подготавливаем javaagent");
        install_optional_mods(in);
    } catch (...) {
        // What was verified before the failure is still verified: keep it,
        // so that the next attempt does not hash it again.
        index.save(false);
        throw;
    }
    // Saved before the agent is fetched, so a failure there does not lose the record of the
    // verified files. True is passed only here, after all three phases have finished without
    // throwing.
    index.save(true);
    launcher::TransferReporter agent_download(
        app, {.step = launcher::Step::agent, .stage = "install", .start = 96, .end = 99, .detail = "Загружаем javaagent"});
    // Uses the same host records as the phases, so a host set aside during them stays set aside
    // here.
    fs::path agent = ensure_authlib_injector(in.root, client, options.stop, &hosts, agent_download.callback());

    // Covers the file phases and the agent, counted from the reset in install_assembly_files.
    double seconds = std::chrono::duration<double>(Clock::now() - in.files_started).count();
    std::string agent_text = platform::path_text(agent);
    log_debugf(
        "install_assembly complete downloaded={} reused={} from_index={} hashed={} hashed_bytes={} verify_all={} "
        "duration={:.2f}s authlib={}",
        in.totals.downloaded, in.totals.reused, in.totals.from_index, in.totals.hashed, in.totals.hashed_bytes,
        options.verify_all, seconds, agent_text);
    log_debugf("install_assembly finished in {:.2f}s", seconds);
    return PhaseReporter(app, InstallPhase::ready)
        .report(fmt::format("Downloaded {}, reused {}, in {:.2f}s, javaagent: {}", in.totals.downloaded,
                            in.totals.reused, seconds, agent_text));
}

}  // namespace vellora::services::launcher_install
