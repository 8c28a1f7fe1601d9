#include "app/ui_files.hpp"

#include "app/embedded.hpp"
#include "app/test_hooks.hpp"
#include "core/strings.hpp"

namespace vellora::app {

std::optional<ServedFile> app_file(std::string_view path) {
    if (path.empty()) path = kEntryPath;
    if (path == kEntryPath) {
        // The end-to-end test may put its own page in place of the entry page.
        static const std::optional<std::string> test_page = test_hooks::page();
        if (test_page) return ServedFile{test_page->data(), test_page->size()};
    }
    const EmbeddedFile* file = find_file(ui_files(), path);
    if (!file) return std::nullopt;
    return ServedFile{file->data, file->size};
}

std::string content_type_for(std::string_view path) {
    auto dot = path.rfind('.');
    std::string ext = dot == std::string_view::npos ? "" : to_lower_ascii(path.substr(dot + 1));
    static const std::pair<const char*, const char*> types[] = {
        {"html", "text/html; charset=utf-8"}, {"js", "text/javascript; charset=utf-8"},
        {"mjs", "text/javascript; charset=utf-8"}, {"css", "text/css; charset=utf-8"},
        {"json", "application/json"}, {"svg", "image/svg+xml"}, {"png", "image/png"},
        {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"webp", "image/webp"}, {"gif", "image/gif"},
        {"ico", "image/x-icon"}, {"woff2", "font/woff2"}, {"woff", "font/woff"}, {"ttf", "font/ttf"},
        {"txt", "text/plain; charset=utf-8"}, {"wasm", "application/wasm"},
    };
    for (const auto& [e, type] : types) {
        if (ext == e) return type;
    }
    return "application/octet-stream";
}

}  // namespace vellora::app
