#include "services/launcher_runtime/classpath.hpp"

#include <functional>
#include <system_error>

#include "core/error.hpp"
#include "core/files.hpp"
#include "core/strings.hpp"
#include "platform/utf8_path.hpp"
#include "services/launcher/paths.hpp"
#include "services/launcher_manifest/maven.hpp"
#include "services/launcher_runtime/archive.hpp"
#include "services/launcher_runtime/rules.hpp"
#include "services/launcher_runtime/version.hpp"

namespace fs = std::filesystem;

namespace vellora::services::launcher_runtime {

namespace {

bool is_native_jar_name(const std::string& name) { return name.ends_with(".jar") && contains(name, "-natives-"); }

// Depth-first walk in listing order; folders reached through links are not
// entered. `visit` sees every file.
void walk_files(const fs::path& directory, const std::function<void(const fs::path&)>& visit) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(directory, ec))) return;
    fs::directory_iterator it(directory, ec);
    if (ec) throw Error(fmt::format("failed to read {}", platform::path_text(directory))).caused_by(ec);
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) throw Error(fmt::format("failed to read {}", platform::path_text(directory))).caused_by(ec);
        std::error_code type_ec;
        auto status = it->symlink_status(type_ec);
        if (type_ec) throw Error(fmt::format("failed to read {}", platform::path_text(it->path()))).caused_by(type_ec);
        if (fs::is_directory(status)) {
            walk_files(it->path(), visit);
        } else {
            visit(it->path());
        }
    }
    if (ec) throw Error(fmt::format("failed to read {}", platform::path_text(directory))).caused_by(ec);
}

std::optional<fs::path> library_path(const json& library, const fs::path& libs) {
    const json* downloads = member(library, "downloads");
    const json* artifact = downloads && downloads->is_object() && !downloads->empty() ? member(*downloads, "artifact")
                                                                                       : nullptr;
    if (artifact && artifact->is_object() && !artifact->empty()) {
        auto path = trimmed_string(*artifact, "path");
        if (!path) return std::nullopt;
        return libs / platform::utf8_path(*path);
    }
    const std::string* name = string_member(library, "name");
    if (!name) return std::nullopt;
    auto relative = launcher_manifest::maven_library_relative_path(*name);
    if (!relative) return std::nullopt;
    return libs / platform::utf8_path(*relative);
}

// One spelling per file, with the platform's separator: on Windows a jar
// reached both as "libraries\a/b.jar" and "libraries\a\b.jar" is listed once.
std::string classpath_text(const fs::path& path) { return platform::path_text(fs::path(path).make_preferred()); }

}  // namespace

void append_unique_classpath_entry(std::vector<std::string>& entries, std::set<std::string>& seen, const fs::path& path) {
    std::string text = classpath_text(path);
    if (!path_exists(path)) return;
    if (!seen.insert(text).second) return;
    entries.push_back(std::move(text));
}

void collect_jar_files_recursive(const fs::path& directory, std::vector<std::string>& entries,
                                 std::set<std::string>& seen) {
    walk_files(directory, [&](const fs::path& file) {
        const std::string name = platform::path_text(file.filename());
        if (!name.ends_with(".jar") || contains(name, "-natives-")) return;
        std::string text = classpath_text(file);
        if (seen.insert(text).second) entries.push_back(std::move(text));
    });
}

std::vector<std::string> collect_classpath_entries(const fs::path& data_directory, const fs::path& version_json_path,
                                                   const json& merged_version, const Platform& platform) {
    const fs::path libs = data_directory / "libraries";
    std::vector<std::string> entries;
    std::set<std::string> seen;

    if (const json* libraries = member(merged_version, "libraries"); libraries && libraries->is_array()) {
        for (const json& library : *libraries) {
            if (!library.is_object()) continue;
            if (!rules_allow(rules_of(library), nullptr, platform)) continue;
            if (auto path = library_path(library, libs)) append_unique_classpath_entry(entries, seen, *path);
        }
    }
    if (entries.empty()) collect_jar_files_recursive(libs, entries, seen);

    const fs::path folder = version_json_path.parent_path();
    append_unique_classpath_entry(entries, seen, folder / "client.jar");
    fs::path own_jar = version_json_path.stem();
    own_jar += ".jar";
    append_unique_classpath_entry(entries, seen, folder / own_jar);
    if (auto jar = trimmed_string(merged_version, "jar")) {
        append_unique_classpath_entry(entries, seen, data_directory / "versions" / *jar / (*jar + ".jar"));
    }
    if (auto id = trimmed_string(merged_version, "id")) {
        append_unique_classpath_entry(entries, seen, data_directory / "versions" / *id / (*id + ".jar"));
    }
    return entries;
}

std::vector<fs::path> collect_native_archives(const fs::path& libraries_directory) {
    std::vector<fs::path> out;
    walk_files(libraries_directory, [&](const fs::path& file) {
        if (is_native_jar_name(platform::path_text(file.filename()))) out.push_back(file);
    });
    return out;
}

fs::path recreate_natives_directory(const fs::path& data_directory) {
    const fs::path natives = data_directory / "natives";
    launcher::remove_directory_if_exists(natives);
    std::error_code ec;
    fs::create_directories(natives, ec);
    if (ec) throw Error("failed to create natives directory").caused_by(ec);
    return natives;
}

void extract_native_archives(const fs::path& data_directory, const fs::path& natives) {
    for (const auto& jar : collect_native_archives(data_directory / "libraries")) {
        extract_native_archive(jar, natives);
    }
}

}  // namespace vellora::services::launcher_runtime
