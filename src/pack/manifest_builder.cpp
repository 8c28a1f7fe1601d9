#include "pack/manifest_builder.hpp"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "core/error.hpp"
#include "core/strings.hpp"
#include "pack/platforms.hpp"
#include "platform/utf8_path.hpp"
#include "services/launcher_install/planning.hpp"
#include "services/launcher_install/policy.hpp"
#include "services/launcher_manifest/file_hash.hpp"

namespace vellora::pack {
namespace fs = std::filesystem;
namespace install = services::launcher_install;
namespace {

bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

std::string percent_encode_segment(std::string_view segment) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : segment) {
        if (is_unreserved(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0x0f]);
        }
    }
    return out;
}

bool is_valid_utf8(const std::string& text) { return utf8_lossy(text) == text; }

struct FoundFile {
    std::string path;  // relative, "/"-separated, as found on disk
    fs::path file;     // what to hash
};

// Regular files, and links to regular files, below the folder. Links to
// folders are refused rather than entered: a loop must not hang the walk.
std::vector<FoundFile> walk(const fs::path& folder, std::vector<std::string>& refused) {
    std::vector<FoundFile> found;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
    if (ec) throw Error(fmt::format("cannot read {}", platform::path_text(folder))).caused_by(ec.message());
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) throw Error(fmt::format("cannot read {}", platform::path_text(folder))).caused_by(ec.message());
        const auto& entry = *it;
        std::string relative = entry.path().lexically_relative(folder).generic_string();
        std::error_code st;
        auto status = entry.status(st);  // links followed
        if (fs::is_directory(status)) {
            if (entry.is_symlink(st)) {
                refused.push_back(fmt::format("{}: a link to a folder; copy the folder in, or its files are left out",
                                              utf8_lossy(relative)));
            }
            continue;
        }
        if (!fs::is_regular_file(status)) {
            refused.push_back(fmt::format("{}: not a regular file (a dangling link, a socket or a device)",
                                          utf8_lossy(relative)));
            continue;
        }
        found.push_back({relative, entry.path()});
    }
    if (ec) throw Error(fmt::format("cannot read {}", platform::path_text(folder))).caused_by(ec.message());
    return found;
}

// The launcher must read the path exactly as it is on disk; otherwise the
// file would land somewhere else on the player's computer, or not at all.
std::optional<std::string> path_refusal(const std::string& path) {
    if (!is_valid_utf8(path)) return fmt::format("{}: the name is not UTF-8", utf8_lossy(path));
    std::string clean;
    try {
        clean = install::sanitize_relative_path(path);
    } catch (const Error& e) {
        return fmt::format("{}: {}", path, e.message());
    }
    if (clean != path) return fmt::format("{}: the launcher would read this path as \"{}\"", path, clean);
    return std::nullopt;
}

}  // namespace

bool is_publishable_base_url(const std::string& url) {
    std::string lower = to_lower_ascii(url);
    std::size_t rest = lower.starts_with("http://") ? 7 : lower.starts_with("https://") ? 8 : 0;
    if (rest == 0 || rest >= url.size() || url[rest] == '/') return false;
    if (url.find_first_of("?# \t\r\n\\") != std::string::npos) return false;
    return true;
}

std::string file_url(const std::string& base_url, const std::string& relative_path) {
    std::string url = base_url;
    while (url.ends_with('/')) url.pop_back();
    for (const auto& segment : split(relative_path, '/')) {
        url += '/';
        url += percent_encode_segment(segment);
    }
    return url;
}

json read_policy_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) fail("cannot read the policy file {}", platform::path_text(file));
    std::stringstream text;
    text << in.rdbuf();
    json policy = with_context(fmt::format("the policy file {} is not JSON", platform::path_text(file)),
                               [&] { return parse_json(text.str()); });
    if (!policy.is_object()) fail("the policy file {} must hold a JSON object", platform::path_text(file));
    json payload = {{"directory_policy", policy}};
    with_context(fmt::format("the policy file {} is unusable", platform::path_text(file)),
                 [&] { install::compile_manifest_policy(install::parse_directory_policy(payload, false, {})); });
    return policy;
}

ordered_json build_manifest(const ManifestOptions& options, std::vector<std::string>& refused) {
    if (!is_publishable_base_url(options.base_url)) {
        fail("the base URL must be an http:// or https:// address without a query: {}", options.base_url);
    }
    std::error_code ec;
    if (!fs::is_directory(options.folder, ec)) fail("{} is not a folder", platform::path_text(options.folder));

    auto found = walk(options.folder, refused);
    std::sort(found.begin(), found.end(), [](const FoundFile& a, const FoundFile& b) { return a.path < b.path; });

    // Windows, the reference platform, does not tell letter cases apart.
    std::map<std::string, std::string> seen;  // lower-cased path -> path
    ordered_json files = ordered_json::array();
    for (const auto& file : found) {
        if (auto refusal = path_refusal(file.path)) {
            refused.push_back(*refusal);
            continue;
        }
        auto [it, fresh] = seen.emplace(to_lower_ascii(file.path), file.path);
        if (!fresh) {
            refused.push_back(fmt::format("{}: the same file as {} on Windows (names differ only in letter case)",
                                          file.path, it->second));
            continue;
        }
        auto [sha256, size] = with_context(fmt::format("{}: cannot read the file", file.path),
                                           [&] { return services::launcher_manifest::sha256_file_hex_and_size(file.file); });
        ordered_json entry = ordered_json::object();
        // The leading "/" is the form the launcher's version-document lookup
        // expects ("/versions/<id>/<id>.json"); it is removed on install.
        entry["path"] = "/" + file.path;
        entry["url"] = file_url(options.base_url, file.path);
        entry["sha256"] = sha256;
        entry["size"] = size;
        if (options.platform_rules) {
            auto keys = platforms_installing(file.path);
            if (keys.size() != served_platforms().size()) entry["platforms"] = keys;
        }
        files.push_back(std::move(entry));
    }
    if (!refused.empty()) fail("{} refused: the launcher would not install it as it stands", refused.size() == 1 ? "1 path" : fmt::format("{} paths", refused.size()));

    ordered_json payload = ordered_json::object();
    payload["files"] = std::move(files);
    if (options.policy) payload["directory_policy"] = ordered_json::parse(options.policy->dump());
    ordered_json manifest = ordered_json::object();
    manifest["payload"] = std::move(payload);
    return manifest;
}

}  // namespace vellora::pack
