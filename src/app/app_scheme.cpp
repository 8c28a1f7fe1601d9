/*
 * Answers WebKit's requests for the app's own pages out of memory. Registration ties the scheme to
 * one handler, which cuts the path out of the address, looks it up with app_file and replies with
 * the bytes, their content type and the content security policy, or with a not-found error. The
 * handler and is_app_url test the same prefix, so an address that fails is_app_url is never
 * served.
 */
#include "app/app_scheme.hpp"

#include "app/ui_files.hpp"

namespace vellora::app {
namespace {

constexpr std::string_view kPrefix = "vellora://app/";

void handle_request(WebKitURISchemeRequest* request, gpointer) {
    std::string_view uri = webkit_uri_scheme_request_get_uri(request);
    std::string path;
    if (uri.starts_with(kPrefix)) {
        path = std::string(uri.substr(kPrefix.size()));
        // Drops query and fragment: "index.html?x#y" becomes "index.html". Without either, the
        // search gives npos and the whole path stays.
        path = path.substr(0, path.find_first_of("?#"));
    }
    auto served = uri.starts_with(kPrefix) ? app_file(path) : std::nullopt;
    if (!served) {
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s not found", uri.data());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // The bytes live for the whole run: no copy, no free.
    GInputStream* stream = g_memory_input_stream_new_from_data(served->data, static_cast<gssize>(served->size), nullptr);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(served->size));
    webkit_uri_scheme_response_set_content_type(response, content_type_for(path.empty() ? kEntryPath : path).c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", content_security_policy().c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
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

}  // namespace vellora::app
