/*
 * Turns the FILE_MIRRORS text into a list of mirrors, keeping the written order. Each entry loses
 * its optional ";objects" ending and its trailing slashes, and only then is checked as a base
 * address. Entries that fail are collected as written and logged by file_mirrors_from_env, so one
 * bad entry does not discard the others.
 */
#include "config/mirrors.hpp"

#include "config/env.hpp"
#include "core/strings.hpp"
#include "storage/log.hpp"

namespace vellora::config {
namespace {

constexpr std::string_view kObjectsSuffix = ";objects";

// "http://host[:port][/path]" or the same with https, any case for the
// scheme; no query, fragment or second ";" part, and a host present.
bool is_base_address(std::string_view text) {
    std::string lower = to_lower_ascii(text);
    std::size_t rest = 0;
    if (lower.starts_with("http://")) {
        rest = 7;
    } else if (lower.starts_with("https://")) {
        rest = 8;
    } else {
        return false;
    }
    if (text.find_first_of("?#;\\") != std::string_view::npos) return false;
    // Without a "/" after the scheme, find returns npos; the count is then still far larger than
    // the text, and substr stops at its end, taking everything as the authority.
    std::string_view authority = text.substr(rest, text.find('/', rest) - rest);
    // Refuses an empty host, a port without a host such as ":80", and user information before an
    // "@".
    if (authority.empty() || authority.front() == ':' || authority.find('@') != std::string_view::npos) return false;
    return true;
}

}  // namespace

std::string object_path(std::string_view sha256) {
    // A hash starting "ab12" is placed under "objects/ab/", followed by the whole hash.
    return "objects/" + std::string(sha256.substr(0, 2)) + "/" + std::string(sha256);
}

ParsedMirrors parse_file_mirrors(std::string_view text) {
    ParsedMirrors parsed;
    std::string normalized(text);
    for (char& c : normalized) {
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    for (const auto& entry : split(normalized, ' ')) {
        if (entry.empty()) continue;
        FileMirror mirror{.base = entry, .objects = false};
        if (to_lower_ascii(mirror.base).ends_with(kObjectsSuffix)) {
            // Must come before the slash trimming and the address check, which refuses any ";".
            // For example, "host/files/;OBJECTS" is cut to "host/files/" and then to "host/files".
            mirror.base.resize(mirror.base.size() - kObjectsSuffix.size());
            mirror.objects = true;
        }
        while (mirror.base.ends_with('/')) mirror.base.pop_back();
        if (!is_base_address(mirror.base)) {
            parsed.rejected.push_back(entry);
            continue;
        }
        parsed.mirrors.push_back(std::move(mirror));
    }
    return parsed;
}

std::vector<FileMirror> file_mirrors_from_env() {
    auto parsed = parse_file_mirrors(env_string("FILE_MIRRORS", ""));
    for (const auto& entry : parsed.rejected) {
        log_debugf("FILE_MIRRORS entry ignored: {} (expected an http or https base address, optionally ending in ;objects)",
                   entry);
    }
    return std::move(parsed.mirrors);
}

}  // namespace vellora::config
