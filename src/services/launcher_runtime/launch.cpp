/*
 * Turns a launch request and the service's answer into a running game. prepare_launch does the
 * work that can be slow or fail: it reads the version description, settles on a Java, fetches the
 * agent, unpacks the natives and builds the argument list, all gathered in a PreparedLaunch.
 * start_game then spawns the process and hands it to the log readers and the waiter. Progress runs
 * through both halves, from 22 to 100 percent, and failures are thrown as errors for the caller to
 * handle.
 */
#include "services/launcher_runtime/launch.hpp"

#include <chrono>
#include <system_error>

#include "core/error.hpp"
#include "core/strings.hpp"
#include "platform/process.hpp"
#include "platform/utf8_path.hpp"
#include "services/launcher/paths.hpp"
#include "services/launcher/progress.hpp"
#include "services/launcher/transfer_progress.hpp"
#include "services/launcher_install/agent.hpp"
#include "services/launcher_runtime/classpath.hpp"
#include "services/launcher_runtime/command_line.hpp"
#include "services/launcher_runtime/java.hpp"
#include "services/launcher_runtime/java_version_cache.hpp"
#include "services/launcher_runtime/supervision.hpp"
#include "services/launcher_runtime/version.hpp"
#include "state/app_state.hpp"
#include "storage/log.hpp"

namespace fs = std::filesystem;

namespace vellora::services::launcher_runtime {

namespace {

using platform::path_text;

using launcher::Step;

void report(state::AppState& app, Step step, std::uint8_t percent, const char* detail) {
    launcher::emit_progress(app, launcher::progress(step, "launch", percent, detail));
}

void create_folder(const fs::path& path, const char* message) {
    // A folder that already exists is not an error here, so repeated launches pass through.
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) throw Error(message).caused_by(ec);
}

// Takes the first name available: the merged description's id, the profile's Minecraft version,
// then the profile's own name. The result also selects the bundled Java runtime, so a name that is
// not a release number leads to the modern one.
std::string version_name_of(const json& merged, const models::ServerProfile& profile) {
    if (auto id = trimmed_string(merged, "id")) return *id;
    if (profile.minecraft_version) return *profile.minecraft_version;
    return profile.name;
}

std::int64_t unix_seconds_now() {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    // A system clock set before 1970 gives a negative count, which is reported as 0.
    return seconds.count() < 0 ? 0 : seconds.count();
}

}  // namespace

PreparedLaunch prepare_launch(state::AppState& app, const models::LaunchRequest& request, const json& answer,
                              std::stop_token stop) {
    // Called between the longer stages, because a stop request does not interrupt this function by
    // itself. It throws with the cancelled kind, which lets a caller tell a cancelled launch from
    // a broken one.
    const auto step = [&stop] {
        if (stop.stop_requested()) throw Error(ErrorKind::cancelled, "launch cancelled");
    };
    const auto& settings = request.settings;
    const auto& profile = request.profile;
    const Platform& platform = app.platform();

    log_debugf("launch_minecraft enter profile={} game_dir={}", profile.name, settings.game_directory);
    report(app, Step::start, 22, "Подготавливаем параметры игры");

    PreparedLaunch prepared;
    // The session data is taken first, so an answer that yields none fails before any folder is
    // created or file downloaded.
    prepared.auth = extract_game_auth(answer, request);

    const fs::path root = platform::utf8_path(settings.game_directory);
    // Three folders are in play: the root holds the shared Java runtimes, the data directory the
    // version files and natives, and the game directory is where the process runs.
    const fs::path data_directory = launcher::assembly_data_directory(root, profile);
    prepared.game_directory = launcher::assembly_game_directory(root, profile);

    auto version_json = find_version_json_path(data_directory, profile);
    if (!version_json) fail(ErrorKind::manifest_invalid, "version json not found in {}", path_text(data_directory));
    log_debugf("version_json_path={}", path_text(*version_json));
    report(app, Step::start, 34, "Собираем версию Minecraft");

    // Main class, asset index, classpath and arguments are all drawn from this merged description,
    // not from the single file found above.
    auto merged = load_merged_version_object(*version_json, data_directory);
    if (!merged) fail(ErrorKind::manifest_invalid, "failed to parse version json {}", path_text(*version_json));
    auto main_class = trimmed_string(*merged, "mainClass");
    if (!main_class) fail(ErrorKind::manifest_invalid, "mainClass is missing in {}", path_text(*version_json));
    prepared.main_class = *main_class;

    const std::string version_name = version_name_of(*merged, profile);
    // A missing runtime is a large download: from 35 to 47 by its bytes.
    launcher::TransferReporter runtime_download(
        app, {.step = Step::java, .stage = "launch", .start = 35, .end = 47, .detail = "Загружаем Java"});
    // The same stop token covers waiting for the runtime's lock and the provisioning itself. While
    // another launch holds the lock, progress stays at 35, the start of the download's range.
    prepared.java = resolve_java_binary_for_version(
        root, version_name, settings.java_path, settings.debug_console_enabled, *app.client, platform,
        {.stop = stop,
         .on_wait = [&] { report(app, Step::java, 35, "Waiting for another launch to finish installing Java"); }},
        runtime_download.callback());
    // The version is used for the log only, so a missing answer does not end the launch.
    const auto java_version = remembered_java_version(prepared.java, kJavaProbeTimeoutMs, stop);
    log_debugf("java_binary={} java_version={}", prepared.java,
               debug_optional(java_version ? &*java_version : nullptr));

    // A stop during the Java probe merely yields no version, so this check is what turns it into a
    // cancelled launch.
    step();
    const std::string index_name = assets_index_name(*merged, version_name);
    create_folder(prepared.game_directory, "failed to create game directory");
    create_folder(prepared.game_directory / "mods", "failed to create mods directory");
    report(app, Step::agent, 48, "Проверяем Java и authlib");

    launcher::TransferReporter agent_download(
        app, {.step = Step::agent, .stage = "launch", .start = 48, .end = 59, .detail = "Загружаем javaagent"});
    // The agent is kept under the root and not in the data directory. Its path goes into the
    // command line below, so it has to be in place before the arguments are assembled.
    const fs::path agent_jar =
        launcher_install::ensure_authlib_injector(root, *app.client, stop, nullptr, agent_download.callback());
    step();

    // The folder is made anew before the archives are unpacked into it; swapping the two calls
    // would lose the unpacked libraries.
    const fs::path natives = recreate_natives_directory(data_directory);
    report(app, Step::natives, 60, "Распаковываем native-библиотеки");
    extract_native_archives(data_directory, natives);

    step();
    report(app, Step::start, 76, "Собираем classpath и аргументы");
    const auto classpath = collect_classpath_entries(data_directory, *version_json, *merged, platform);
    log_debugf("classpath entries={}", classpath.size());
    // Without a classpath the JVM could not find the main class, so the launch ends here with a
    // clear message and not in the game's output.
    if (classpath.empty()) fail("classpath is empty for {}", version_name);

    const LaunchPaths paths{data_directory, prepared.game_directory};
    const Variables variables = launch_variables(prepared.auth, version_name, paths, index_name, classpath, platform);
    const JoinDecision join = join_decision(profile, settings);
    // Null when the decision holds a reason instead of a target. The pointer is passed on as it
    // is, so the command line is built either way and a refused address does not stop the game
    // from starting.
    const auto* target = std::get_if<JoinTarget>(&join);
    if (target) {
        log_debugf("joining {} on start{}", target->address(),
                   offers_quick_play_join(*merged) ? " through quick play" : " with --server/--port");
    } else {
        log_debugf("the game opens at its menu: {}", std::get<std::string>(join));
    }
    prepared.args = assemble_command_line(*merged, prepared.main_class, variables, launch_features(),
                                          settings.ram_mb, agent_argument(agent_jar, authlib_api_root()),
                                          prepared.auth, platform, target);
    return prepared;
}

void start_game(state::AppState& app, const models::LaunchRequest& request, PreparedLaunch prepared) {
    report(app, Step::start, 92, "Запускаем Minecraft");
    log_debugf("spawning java current_dir={} main_class={} args_count={}", path_text(prepared.game_directory),
               prepared.main_class, prepared.args.size());

    std::unique_ptr<platform::ChildProcess> child;
    try {
        // Spawning comes before the activity, the runtime state and the hidden window, so a Java
        // that does not start leaves the launcher visible and the game not marked as running.
        child = platform::ChildProcess::spawn({.program = prepared.java,
                                               .args = prepared.args,
                                               .working_dir = prepared.game_directory,
                                               .pipe_stdout = true,
                                               .pipe_stderr = true});
    } catch (const std::exception& e) {
        fail(ErrorKind::java_unusable, "failed to start java process: {}", outer_message(e));
    }

    // Read once and given to the waiter as well, so that it knows whether this launch hid the
    // window.
    const bool hide = request.settings.hide_launcher_on_game_start;
    update_discord_game_activity(app, prepared.auth.username, request.profile.name, unix_seconds_now());
    emit_minecraft_runtime_state(app, true);
    if (hide) hide_main_window(app);

    // Both pipes need a reader, because a game writing to a full pipe would block. They are taken
    // before the child is moved into the waiter, after which this function no longer holds it.
    spawn_log_reader(child->take_stdout(), "minecraft.stdout");
    spawn_log_reader(child->take_stderr(), "minecraft.stderr");
    spawn_minecraft_waiter(app, std::move(child), prepared.auth.username, hide);
    report(app, Step::start, 100, "Minecraft запускается");
}

void launch_minecraft(state::AppState& app, const models::LaunchRequest& request, const json& answer) {
    // The preparation finishes before start_game is entered, so an error in it reaches the caller
    // with no game process started.
    start_game(app, request, prepare_launch(app, request, answer));
}

}  // namespace vellora::services::launcher_runtime
