#pragma once
// The file hosts tried after a file's own address: FILE_MIRRORS, read like
// the other keys (environment, .env, compiled-in), holds space-separated
// base addresses. A base serves a file at the base followed by the file
// address's path and query; a base written "<base>;objects" serves it by
// its SHA-256 at "<base>/objects/<first two hex digits>/<sha256>".
#include <string>
#include <string_view>
#include <vector>

namespace vellora::config {

struct FileMirror {
    std::string base;  // http or https, without a trailing "/"
    bool objects = false;
    bool operator==(const FileMirror&) const = default;
};

struct ParsedMirrors {
    std::vector<FileMirror> mirrors;
    // Entries that are not an http(s) base address, as written.
    std::vector<std::string> rejected;
};

ParsedMirrors parse_file_mirrors(std::string_view text);

// Where the objects layout keeps a file below its base:
// "objects/<first two hex digits>/<sha256>" (`sha256` in lower-case hex).
std::string object_path(std::string_view sha256);

// FILE_MIRRORS; each rejected entry is logged and left out.
std::vector<FileMirror> file_mirrors_from_env();

}  // namespace vellora::config
