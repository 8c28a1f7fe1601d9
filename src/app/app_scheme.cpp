#include "app/app_scheme.hpp"

#include <optional>

#include "app/embedded.hpp"
#include "app/test_hooks.hpp"
#include "core/strings.hpp"

namespace vellora::app {
namespace {

constexpr std::string_view kPrefix = "vellora://app/";

struct Served {
    const void* data;
    std::size_t size;
};

std::optional<Served> lookup(std::string_view path) {
    if (path.empty()) path = "index.html";
    if (path == "index.html") {
        // The end-to-end test may put its own page in place of the entry page.
        static const std::optional<std::string> test_page = test_hooks::page();
        if (test_page) return Served{test_page->data(), test_page->size()};
    }
    const EmbeddedFile* file = find_file(ui_files(), path);
    if (!file) return std::nullopt;
    return Served{file->data, file->size};
}

void handle_request(WebKitURISchemeRequest* request, gpointer) {
    std::string_view uri = webkit_uri_scheme_request_get_uri(request);
    std::string path;
    if (uri.starts_with(kPrefix)) {
        path = std::string(uri.substr(kPrefix.size()));
        path = path.substr(0, path.find_first_of("?#"));
    }
    auto served = uri.starts_with(kPrefix) ? lookup(path) : std::nullopt;
    if (!served) {
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s not found", uri.data());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // The bytes live for the whole run: no copy, no free.
    GInputStream* stream = g_memory_input_stream_new_from_data(served->data, static_cast<gssize>(served->size), nullptr);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(served->size));
    webkit_uri_scheme_response_set_content_type(response, content_type_for(path.empty() ? "index.html" : path).c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

}  // namespace

void register_app_scheme(WebKitWebContext* context) {
    webkit_web_context_register_uri_scheme(context, kScheme, handle_request, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

bool is_app_url(std::string_view url) { return url.starts_with(kPrefix); }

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
