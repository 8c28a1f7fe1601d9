/*
 * Picks the version document to launch from the versions folder and flattens its chain of parents
 * into one JSON object. The search narrows by loader and game version and falls back to the first
 * folder that holds a document. Loading then recurses through inheritsFrom up to the root and
 * merges on the way back, so each child is laid over an already complete parent. Ordinary failures
 * such as a missing or malformed document come back as nullopt, not as exceptions.
 */
#include "services/launcher_runtime/version.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "core/files.hpp"
#include "core/strings.hpp"
#include "platform/utf8_path.hpp"

namespace fs = std::filesystem;

namespace vellora::services::launcher_runtime {

namespace {


// An absent value and a blank one both become empty, which the search treats as no condition.
std::string lower_trimmed(const std::optional<std::string>& value) {
    return value ? to_lower_ascii(trim(*value)) : std::string();
}

// Version documents are a few hundred kilobytes; a file far beyond that was
// not written by a version tool and is not read into memory.
constexpr std::uintmax_t kMaxVersionDocumentBytes = std::uintmax_t{64} << 20;

std::optional<json> read_json_file(const fs::path& path) {
    // The size is checked before the file is opened, so an oversized one costs no memory. With an
    // error code passed in, a missing file gives an error here instead of an exception.
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    if (ec || size > kMaxVersionDocumentBytes) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return std::nullopt;
    try {
        return parse_json(buffer.str());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<std::string> trimmed_string(const json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const std::string* text = string_member(object, key);
    if (!text) return std::nullopt;
    std::string value = trim(*text);
    if (value.empty()) return std::nullopt;
    return value;
}

std::optional<fs::path> find_version_json_path(const fs::path& data_directory, const models::ServerProfile& profile) {
    const std::string mc = lower_trimmed(profile.minecraft_version);
    const std::string loader = lower_trimmed(profile.loader);
    const fs::path versions = data_directory / "versions";
    if (!path_exists(versions)) return std::nullopt;

    // The direct path is tried only when no loader is asked for, since a plain game folder would
    // lack the loader. For "1.20.1" it is versions/1.20.1/1.20.1.json.
    if (!mc.empty() && loader.empty()) {
        fs::path direct = versions / mc / (mc + ".json");
        if (path_exists(direct)) return direct;
    }

    std::vector<fs::path> folders;
    std::error_code ec;
    for (fs::directory_iterator it(versions, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        // symlink_status: a folder reached through a link does not count.
        if (fs::is_directory(it->symlink_status(type_ec))) folders.push_back(it->path());
    }
    // Directory iteration has no defined order; sorting makes the same set of folders give the
    // same choice on each run.
    std::sort(folders.begin(), folders.end(),
              [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });

    auto document_of = [](const fs::path& folder) {
        fs::path name = folder.filename();
        name += ".json";
        return folder / name;
    };
    // An empty loader or game version drops its condition. With loader "fabric" and version
    // "1.20.1", a folder "fabric-loader-1.20.1" passes both tests, while "1.20.1" fails the first.
    // A matching folder without its document is passed over and the search goes on.
    for (const auto& folder : folders) {
        const std::string name = to_lower_ascii(platform::path_text(folder.filename()));
        if (!loader.empty() && !contains(name, loader)) continue;
        if (!mc.empty() && !contains(name, mc)) continue;
        fs::path candidate = document_of(folder);
        if (path_exists(candidate)) return candidate;
    }
    // Nothing matched by name, so the first folder in sorted order with a document is taken,
    // whatever its loader or version.
    for (const auto& folder : folders) {
        fs::path candidate = document_of(folder);
        if (path_exists(candidate)) return candidate;
    }
    return std::nullopt;
}

std::optional<json> load_merged_version_object(const fs::path& path, const fs::path& data_directory, int depth) {
    // The starting document has depth 0 and depth 8 is still read, so a document may have up to
    // eight ancestors. One more makes the whole load fail instead of returning a partly merged
    // result.
    if (depth > kMaxInheritanceDepth) return std::nullopt;
    auto document = read_json_file(path);
    if (!document) return std::nullopt;
    auto parent = trimmed_string(*document, "inheritsFrom");
    if (!parent) return document;
    // The parent is a folder of versions/, never a path that leads elsewhere.
    if (*parent == "." || *parent == ".." || parent->find_first_of("/\\") != std::string::npos) return std::nullopt;
    auto merged_parent =
        load_merged_version_object(data_directory / "versions" / *parent / (*parent + ".json"), data_directory, depth + 1);
    if (!merged_parent) return std::nullopt;
    // The argument order matters: the parent is the base, so the child's scalars replace its own
    // and the child's array elements come after the parent's.
    return merge_json_values(std::move(*merged_parent), std::move(*document));
}

// Takes both values by copy or move and reuses the base's storage for the result. Merging {"a": 1,
// "l": [1]} with {"a": 2, "l": [2]} gives {"a": 2, "l": [1, 2]}. Members of differing kinds, such
// as an array over an object, are replaced outright, and array elements are not checked for
// duplicates.
json merge_json_values(json base, json overlay) {
    if (!base.is_object() || !overlay.is_object()) return overlay;
    for (auto& [key, value] : overlay.items()) {
        auto existing = base.find(key);
        if (existing == base.end()) {
            base[key] = std::move(value);
        } else if (existing->is_object() && value.is_object()) {
            *existing = merge_json_values(std::move(*existing), std::move(value));
        } else if (existing->is_array() && value.is_array()) {
            for (auto& element : value) existing->push_back(std::move(element));
        } else {
            *existing = std::move(value);
        }
    }
    return base;
}

}  // namespace vellora::services::launcher_runtime
