#include "pack/manifest_builder.hpp"

#include <algorithm>
#include <map>

#include "config/mirrors.hpp"
#include "core/error.hpp"
#include "core/strings.hpp"
#include "pack/input_file.hpp"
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
    fs::path file;     // what to hash: the file itself, or where its link leads
};

// True when `file` (both canonical) lies below `folder`.
bool inside(const fs::path& folder, const fs::path& file) {
    auto [f, p] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
    return f == folder.end() && p != file.end();
}

// Regular files below the folder, and links that lead to one inside it:
// those are published as the file they lead to, under the link's own name
// (the launcher writes plain files). A link that leads out of the folder or
// to nothing is refused, so that nothing from elsewhere is published; links
// to folders are refused rather than entered (a loop must not hang the walk).
std::vector<FoundFile> walk(const fs::path& folder, std::vector<std::string>& refused) {
    std::vector<FoundFile> found;
    std::error_code ec;
    fs::path root = fs::canonical(folder, ec);
    if (ec) throw Error(fmt::format("cannot read {}", platform::path_text(folder))).caused_by(ec.message());
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
    if (ec) throw Error(fmt::format("cannot read {}", platform::path_text(folder))).caused_by(ec.message());
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) throw Error(fmt::format("cannot read {}", platform::path_text(folder))).caused_by(ec.message());
        const auto& entry = *it;
        std::string relative = utf8_lossy(entry.path().lexically_relative(folder).generic_string());
        std::error_code st;
        fs::path file = entry.path();
        if (entry.is_symlink(st)) {
            std::error_code link_ec;
            fs::path target = fs::canonical(entry.path(), link_ec);
            if (link_ec) {
                refused.push_back(fmt::format("{}: a link to {}, which leads to nothing (missing, or a loop)", relative,
                                              platform::path_text(fs::read_symlink(entry.path(), link_ec))));
                continue;
            }
            if (target != root && !inside(root, target)) {
                refused.push_back(fmt::format("{}: a link leading out of the folder, to {}; copy the file in", relative,
                                              platform::path_text(target)));
                continue;
            }
            file = target;
        }
        auto status = fs::status(file, st);
        if (fs::is_directory(status)) {
            if (file != entry.path()) {
                refused.push_back(fmt::format("{}: a link to a folder; copy the folder in, or its files are left out",
                                              relative));
            }
            continue;
        }
        if (!fs::is_regular_file(status)) {
            refused.push_back(fmt::format("{}: not a regular file (a socket, a pipe or a device)", relative));
            continue;
        }
        found.push_back({entry.path().lexically_relative(folder).generic_string(), file});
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
    std::string text = read_input_file(file, "policy file");
    json policy = with_context(fmt::format("the policy file {} is not JSON", platform::path_text(file)),
                               [&] { return parse_json(text); });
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

    // Windows, the reference platform, does not tell letter cases apart, in
    // any script: compared as the install compares names (fold_case).
    std::map<std::string, std::string> seen;  // case-folded path -> path
    ordered_json files = ordered_json::array();
    for (const auto& file : found) {
        if (auto refusal = path_refusal(file.path)) {
            refused.push_back(*refusal);
            continue;
        }
        auto [it, fresh] = seen.emplace(fold_case(file.path), file.path);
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
        entry["url"] = file_url(options.base_url, options.content_addressed ? config::object_path(sha256) : file.path);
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
    if (options.policy) payload["directory_policy"] = to_ordered(*options.policy);
    ordered_json manifest = ordered_json::object();
    manifest["payload"] = std::move(payload);
    return manifest;
}

}  // namespace vellora::pack
