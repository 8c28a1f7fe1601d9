/*
 * Reads, writes, deletes and appends to files in the application directory. The operations that
 * take a file name first go through app_dir, which creates the folder and keeps it private, so
 * even a read or a delete can bring the directory into being. JSON writes end in
 * write_file_atomically, which fills a temporary file beside the target and moves it into place
 * only when it is complete.
 */
#include "storage/storage.hpp"

#include <cerrno>
#include <fstream>
#include <sstream>

#include "core/strings.hpp"
#include "platform/app_files.hpp"
#include "platform/private_file.hpp"
#include "platform/utf8_path.hpp"
#include "storage/paths.hpp"

namespace vellora::storage {
namespace fs = std::filesystem;

fs::path app_dir() {
    fs::path base;
    if (auto home = home_dir()) {
        base = *home;
    } else if (auto config = config_dir()) {
        base = *config;
    }
    // With neither folder known the path stays relative, so the directory is created under the
    // current working directory.
    fs::path dir = base.empty() ? fs::path(kAppDirName) : base / kAppDirName;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) throw Error("failed to create config dir").caused_by(ec);
    platform::keep_folder_private(dir);
    return dir;
}

std::optional<json> read_json_value(const std::string& name) {
    fs::path path = app_dir() / name;
    std::error_code ec;
    auto st = fs::status(path, ec);
    if (ec || !fs::exists(st)) return std::nullopt;
    platform::narrow_to_owner(path);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error(fmt::format("failed to read {}", platform::path_text(path))).caused_by(errno_code());
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) throw Error(fmt::format("failed to read {}", platform::path_text(path)));
    return with_context(fmt::format("failed to parse {}", platform::path_text(path)),
                        [&] { return parse_json(buffer.str()); });
}

void write_file_atomically(const fs::path& target, const std::string& bytes, unsigned new_file_mode,
                           bool keep_existing_mode) {
    // `reason`: a text, or an error code that may tell a full or read-only disk.
    auto failure = [&](const auto& reason) {
        return Error(fmt::format("failed to write {}", platform::path_text(target))).caused_by(reason);
    };
    // A fresh, unguessable name created exclusively: in a folder others can
    // write to, nothing they planted beside the target is ever written to.
    std::error_code ec;
    auto [file, temp] = platform::create_unique_private_file(target, ".tmp", ec);
    if (!file) throw failure(ec);
    std::string error = platform::fill_private_file(file, bytes, platform::mode_for_replacement(target, new_file_mode, keep_existing_mode));
    // Both steps report a failure as text, and an empty string means success. The replacement is
    // skipped when filling failed, so partial bytes never take the target's place.
    if (error.empty()) error = platform::replace_file(temp, target);
    if (!error.empty()) {
        // The outcome of this removal is ignored, so the caller sees the first failure and not one
        // from the clean-up.
        fs::remove(temp, ec);
        throw failure(error);
    }
}

void write_json_value(const std::string& name, const ordered_json& value) {
    // The application directory holds account data: readable by its owner
    // only, whatever mode the replaced file had.
    write_file_atomically(app_dir() / name, to_pretty(value), 0600, false);
}

void delete_file(const std::string& name) {
    fs::path path = app_dir() / name;
    std::error_code ec;
    // Looks at the link itself and not at what it points to, so a dangling link is still found and
    // removed.
    auto st = fs::symlink_status(path, ec);
    if (ec || !fs::exists(st)) return;
    // A file that vanished since the check gives false with no error code, which counts as
    // deleted; only a real error throws.
    if (!fs::remove(path, ec) && ec) {
        throw Error(fmt::format("failed to delete {}", platform::path_text(path))).caused_by(ec);
    }
}

fs::path launcher_log_path() { return app_dir() / kLogFileName; }

void append_log_line(const std::string& line) { platform::append_line(launcher_log_path(), line); }

}  // namespace vellora::storage
