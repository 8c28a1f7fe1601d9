#pragma once
// `vellora-pack manifest`: an assembly folder becomes the manifest the
// launcher reads, one entry per file with "path", "url", "sha256" and
// "size", sorted by path so that the same folder always gives the same text.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace vellora::pack {

struct ManifestOptions {
    std::filesystem::path folder;
    std::string base_url;  // the address the folder is published under
    std::optional<json> policy;  // the "directory_policy" object
    bool platform_rules = true;  // mark files that only some platforms install
    // Each "url" is the file's object below the base ("<base>/objects/<2 hex>/<sha256>")
    // rather than its path below it.
    bool content_addressed = false;
};

// True for "http://HOST..." and "https://HOST..." without a query or
// fragment. The host is not parsed further, so that a template such as
// "http://127.0.0.1:{{port}}/x" can be filled in by whoever serves it.
bool is_publishable_base_url(const std::string& url);

// The address of a file below the base: every path segment percent-encoded
// except for the unreserved characters.
std::string file_url(const std::string& base_url, const std::string& relative_path);

// Reads a directory policy file: a JSON object whose globs compile.
// Throws Error naming what is wrong.
json read_policy_file(const std::filesystem::path& file);

// Walks the folder and returns the manifest. Every path the launcher would
// refuse or read differently gets a line in `refused` naming the file, and
// the walk then fails as a whole: no manifest with a file left out.
ordered_json build_manifest(const ManifestOptions& options, std::vector<std::string>& refused);

}  // namespace vellora::pack
