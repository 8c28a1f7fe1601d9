#pragma once
// The app's pages as both shells serve them: the embedded UI by path, with
// the test hook's page in place of index.html, content types and the
// content security policy every page is served with.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vellora::app {

inline constexpr const char* kEntryPath = "index.html";
inline constexpr const char* kTestScriptPath = "test-page.js";

struct ServedFile {
    const void* data;  // lives for the whole run
    std::size_t size;
};

// The file at a relative path ("" means index.html); nullopt when absent.
std::optional<ServedFile> app_file(std::string_view path);

// Content type of a file by its extension.
std::string content_type_for(std::string_view path);

// The Content-Security-Policy header of every page: scripts, styles and fonts
// of the app's own only (no inline or remote script, no eval), images also
// from data: addresses, any https host and the configured endpoints' own
// hosts (the catalogue, news and mods name their pictures' addresses freely;
// a local network may serve them over plain http), and nothing else: no
// connections, frames, forms or plug-ins. Built once, from the endpoints
// configured at start.
const std::string& content_security_policy();

}  // namespace vellora::app
