/*
 * Answers a page request in three independent parts: the bytes for a path, their content type and
 * the policy header. Bytes come from the embedded table unless a test hook replaces them. The
 * policy and the hook files are computed on first use and kept in function statics, so later
 * changes to the environment have no effect on them.
 */
#include "app/ui_files.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

#include <fmt/ranges.h>

#include "app/embedded.hpp"
#include "app/test_hooks.hpp"
#include "config/endpoints.hpp"
#include "core/strings.hpp"

namespace vellora::app {
namespace {

// "scheme://host[:port]" of an http(s) address, or "" for anything else or
// for a host with characters a policy's source list cannot hold.
std::string web_origin(std::string_view url) {
    // Lowercased first, so that the scheme matches in any case and equal hosts compare equal when
    // the caller looks for duplicates.
    std::string lower = to_lower_ascii(url);
    std::string_view rest = lower;
    std::string scheme;
    for (const char* s : {"http", "https"}) {
        if (rest.starts_with(std::string(s) + "://")) scheme = s;
    }
    if (scheme.empty()) return "";
    rest.remove_prefix(scheme.size() + 3);
    std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
    // A space or ';' would end the source or the whole directive in the policy text. Brackets are
    // refused too, so an IPv6 literal yields "".
    const bool plain = std::all_of(host.begin(), host.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '-' || c == ':';
    });
    if (host.empty() || !plain) return "";
    return scheme + "://" + std::string(host);
}

}  // namespace

const std::string& content_security_policy() {
    static const std::string policy = [] {
        const config::EndpointConfig endpoints = config::EndpointConfig::from_env();
        std::vector<std::string> images = {"'self'", "data:", "https:"};
        for (const std::string* url :
             {&endpoints.login_url, &endpoints.register_url, &endpoints.me_url, &endpoints.hwid_url,
              &endpoints.gml_signin_url, &endpoints.news_list_url, &endpoints.assemblies_manifest_url,
              &endpoints.optional_mods_url}) {
            // https hosts are all allowed already.
            std::string origin = web_origin(*url);
            if (origin.starts_with("http://") && std::find(images.begin(), images.end(), origin) == images.end()) {
                images.push_back(std::move(origin));
            }
        }
        return fmt::format("default-src 'none'; script-src 'self'; style-src 'self'; font-src 'self' data:; "
                           "img-src {}; base-uri 'none'; form-action 'none'; frame-ancestors 'none'",
                           fmt::join(images, " "));
    }();
    return policy;
}

std::optional<ServedFile> app_file(std::string_view path) {
    if (path.empty()) path = kEntryPath;
    // The end-to-end test may put its own page in place of the entry page,
    // and its script beside it.
    if (path == kEntryPath) {
        // Static because ServedFile only points at the bytes: the string has to outlive this call.
        // The file is read at the first request for this path, and an absent one is remembered
        // too.
        static const std::optional<std::string> test_page = test_hooks::page();
        if (test_page) return ServedFile{test_page->data(), test_page->size()};
    }
    if (path == kTestScriptPath) {
        static const std::optional<std::string> test_script = test_hooks::page_script();
        if (test_script) return ServedFile{test_script->data(), test_script->size()};
    }
    const EmbeddedFile* file = find_file(ui_files(), path);
    if (!file) return std::nullopt;
    return ServedFile{file->data, file->size};
}

std::string content_type_for(std::string_view path) {
    auto dot = path.rfind('.');
    // Text after the last dot, lowercased: "LOGO.PNG" gives "png", "app.min.js" gives "js". With
    // no dot it is empty and falls through to the generic type.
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
