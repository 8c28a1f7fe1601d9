// Launch preparation time: version chain, Java choice and probe, agent
// check, natives rebuilt from 10 native jars, classpath of 150 libraries and
// the argument list, for an assembly laid out on disk like a real one. The
// Gml sign-in and the process start are left out.
#include <archive.h>
#include <archive_entry.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "core/json.hpp"
#include "lib/startup.hpp"
#include "models/launch.hpp"
#include "platform/process.hpp"
#include "services/launcher/paths.hpp"
#include "services/launcher_runtime/java.hpp"
#include "services/launcher_runtime/java_version_cache.hpp"
#include "services/launcher_runtime/launch.hpp"
#include "shell/shell.hpp"
#include "state/app_state.hpp"

namespace fs = std::filesystem;
using namespace vellora;

namespace {

// Lets the app state be built without a UI: events, window operations and links are dropped, and
// pick_folder answers that nothing was chosen.
class QuietShell : public shell::Shell {
public:
    void emit(std::string_view, std::string_view, const ordered_json&) override {}
    // True for any label, so code that asks first still goes on to the window calls, which do
    // nothing here.
    bool has_window(std::string_view) const override { return true; }
    void window(std::string_view, shell::WindowOp) override {}
    std::optional<std::string> pick_folder(const std::optional<std::string>&) override { return std::nullopt; }
    void open_url(const std::string&) override {}
    void scale_windows(std::uint32_t) override {}
};

// Write callback for libarchive; `client` is the std::string handed to archive_write_open.
// Returning the full length reports the whole block as taken, where a negative value would report
// a failure.
la_ssize_t append_bytes(archive*, void* client, const void* buffer, size_t length) {
    static_cast<std::string*>(client)->append(static_cast<const char*>(buffer), length);
    return static_cast<la_ssize_t>(length);
}

// A jar (ZIP) of `files` entries of `size` bytes each.
std::string make_jar(int files, std::size_t size, const std::string& prefix) {
    std::string out;
    archive* writer = archive_write_new();
    archive_write_set_format_zip(writer);
    archive_write_open(writer, &out, nullptr, append_bytes, nullptr);
    // One repeated letter deflates to very little, so the jar stays small on disk while unpacking
    // still has to produce `size` bytes per entry.
    std::string data(size, 'x');
    for (int i = 0; i < files; ++i) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, (prefix + std::to_string(i)).c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        // The size has to be known before the header is written and must match the bytes that
        // follow it.
        archive_entry_set_size(entry, static_cast<la_int64_t>(data.size()));
        archive_write_header(writer, entry);
        archive_write_data(writer, data.data(), data.size());
        archive_entry_free(entry);
    }
    // Closing flushes the last block and the ZIP central directory through append_bytes, so `out`
    // is a complete jar only after this call.
    archive_write_close(writer);
    archive_write_free(writer);
    return out;
}

// The temporary stream closes at the end of its statement, so the file is flushed before the
// caller goes on.
void write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

int main() {
    // The process id keeps the folders of two benches running at once apart.
    const fs::path work = fs::temp_directory_path() / ("vellora-launch-bench-" + std::to_string(::getpid()));
    fs::create_directories(work / "home");
    // The environment is set before make_state and the other launcher calls, so that paths taken
    // from HOME fall inside the work folder.
    setenv("HOME", (work / "home").c_str(), 1);
    setenv("ALLOW_EXTERNAL_JAVA", "1", 1);
    setenv("DISCORD_CLIENT_ID", "", 1);
    auto java = platform::find_in_path("java");
    if (!java) {
        std::fprintf(stderr, "java is not on PATH\n");
        return 1;
    }

    const fs::path root = work / "game";
    models::LaunchRequest request;
    request.profile.name = "Bench";
    request.profile.minecraft_version = "1.20.1";
    request.profile.loader = "forge";
    request.settings.game_directory = root.string();
    request.settings.java_path = java->string();
    request.settings.ram_mb = 4096;
    // Taken from the launcher's own function instead of being spelled out, so the files below
    // follow its rule for this profile.
    const fs::path data = services::launcher::assembly_data_directory(root, request.profile);

    // 120 vanilla and 30 loader libraries, 10 native jars of 8 files each.
    json vanilla_libs = json::array();
    json loader_libs = json::array();
    const std::string library_jar = make_jar(4, 2048, "com/example/C");
    // The path in the JSON and the file on disk share `rel`: i = 7 gives
    // com/example/lib7/1.0/lib7-1.0.jar, named com.example:lib7:1.0. Indexes 0 to 119 go to the
    // vanilla list and 120 to 149 to the loader list.
    for (int i = 0; i < 150; ++i) {
        const std::string rel = "com/example/lib" + std::to_string(i) + "/1.0/lib" + std::to_string(i) + "-1.0.jar";
        write(data / "libraries" / rel, library_jar);
        json entry{{"name", "com.example:lib" + std::to_string(i) + ":1.0"},
                   {"downloads", {{"artifact", {{"path", rel}}}}}};
        (i < 120 ? vanilla_libs : loader_libs).push_back(entry);
    }
    // 10 jars of 8 entries of 64 KiB make 80 files and 5 MiB. The jar's index is part of the entry
    // names (jar 3 holds lib3_0 to lib3_7), so no jar overwrites another's files when they share a
    // folder. Neither version file lists these jars.
    for (int i = 0; i < 10; ++i) {
        write(data / "libraries/org/lwjgl" / ("lwjgl" + std::to_string(i) + "-3.3.1-natives-linux.jar"),
              make_jar(8, 64 * 1024, "linux/x64/lib" + std::to_string(i) + "_"));
    }
    // The ${...} parts are written literally, as placeholders. A brace list becomes a JSON object
    // only when its elements are all pairs led by a string, so the plain strings under "jvm" and
    // "game" become arrays.
    write(data / "versions/1.20.1/1.20.1.json",
          json{{"id", "1.20.1"}, {"mainClass", "net.minecraft.client.main.Main"}, {"libraries", vanilla_libs},
               {"assetIndex", {{"id", "5"}}},
               {"arguments", {{"jvm", {"-Djava.library.path=${natives_directory}", "-cp", "${classpath}"}},
                              {"game", {"--username", "${auth_player_name}", "--version", "${version_name}"}}}}}
              .dump());
    // inheritsFrom has to equal the id of the version file above; the two lists together give 120
    // + 30 = 150 libraries.
    write(data / "versions/1.20.1-forge/1.20.1-forge.json",
          json{{"id", "1.20.1-forge"}, {"inheritsFrom", "1.20.1"}, {"mainClass", "cpw.mods.bootstraplauncher.BootstrapLauncher"},
               {"libraries", loader_libs}}
              .dump());
    write(data / "versions/1.20.1-forge/client.jar", library_jar);
    write(root / "javaagent/authlib-injector-1.2.5-alpha-1.jar", library_jar);

    auto owned_app = lib::make_state(models::LauncherSettings::defaults(), std::make_shared<QuietShell>());
    state::AppState& app = *owned_app;
    const json answer{{"data", {{"name", "Bench"}, {"uuid", "u"}, {"accessToken", "t"}}}};

    constexpr int kRuns = 15;
    std::vector<double> ms;
    std::size_t args = 0;
    // Sixteen rounds, of which round 0 is not recorded, leave kRuns = 15 times in `ms`.
    for (int run = 0; run < kRuns + 1; ++run) {
        const auto start = std::chrono::steady_clock::now();
        auto prepared = services::launcher_runtime::prepare_launch(app, request, answer);
        const auto end = std::chrono::steady_clock::now();
        args = prepared.args.size();
        if (run > 0) ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());  // first run warms caches
    }
    // The report reads min, median and max by position, so the times must be sorted first. With 15
    // values index 7 is the true median; an even kRuns would give the upper of the two middle
    // values.
    std::sort(ms.begin(), ms.end());
    // The `java -version` probe alone (a JVM start, once the biggest share),
    // and what a launch pays now that the answer is remembered.
    auto median_of = [&](auto&& step) {
        // Unlike the loop above, no round is dropped here; one slow first call moves the maximum
        // but hardly the median.
        std::vector<double> times;
        for (int run = 0; run < kRuns; ++run) {
            const auto start = std::chrono::steady_clock::now();
            step();
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    };
    const double probe = median_of([&] { services::launcher_runtime::detect_java_version(java->string()); });
    const double remembered = median_of(
        [&] { services::launcher_runtime::remembered_java_version(java->string(), services::launcher_runtime::kJavaProbeTimeoutMs); });
    // The library, jar and size figures are written out in the text, so they have to change
    // together with the loops that lay out the files.
    std::fprintf(stdout, "launch preparation: 150 libraries, 10 native jars (80 files, 5 MiB), %zu arguments\n", args);
    std::fprintf(stdout, "  median %.1f ms, min %.1f ms, max %.1f ms over %d runs\n", ms[ms.size() / 2], ms.front(),
                 ms.back(), kRuns);
    std::fprintf(stdout, "  java -version run each time: median %.1f ms; the remembered answer: median %.2f ms\n", probe,
                 remembered);
    fs::remove_all(work);
    return 0;
}
