/*
 * Replaces secrets in plain text and in JSON. Known values are registered first, by add_secret or
 * for_this_computer, and text and document then apply them together with the shape rules. Values
 * added later have no effect on output already produced.
 */
#include "services/diagnostics/redact.hpp"

#include "services/api/account_files.hpp"
#include "services/hwid/hwid.hpp"

namespace vellora::services::diagnostics {

void Redactor::add_secret(std::string value) { secrets_.add(value); }

std::string Redactor::text(std::string_view input) const {
    std::string out;
    out.reserve(input.size());
    // Each line is handed over without its newline, which is put back afterwards, so the line
    // breaks come out as they went in, including a missing or present final one.
    std::size_t start = 0;
    while (start < input.size()) {
        std::size_t end = input.find('\n', start);
        std::size_t stop = end == std::string_view::npos ? input.size() : end;
        out += redact_shapes(secrets_.mask(input.substr(start, stop - start)));
        if (end == std::string_view::npos) break;
        out += '\n';
        start = end + 1;
    }
    return out;
}

ordered_json Redactor::document(const ordered_json& value) const {
    if (value.is_string()) return text(value.get<std::string>());
    if (value.is_array()) {
        ordered_json out = ordered_json::array();
        for (const auto& item : value) out.push_back(document(item));
        return out;
    }
    if (value.is_object()) {
        ordered_json out = ordered_json::object();
        for (const auto& [key, item] : value.items()) {
            // A secret key hides its whole value, nested objects and numbers included, without
            // descending into it. Null and booleans stay, so a reader can still see that a token
            // was unset.
            out[key] = is_secret_key(key) && !item.is_null() && !item.is_boolean() ? ordered_json(kRedacted)
                                                                                     : document(item);
        }
        return out;
    }
    return value;
}

Redactor Redactor::for_this_computer() {
    Redactor r;
    // A damaged or unreadable file gives up nothing, which is fine here.
    try {
        if (auto session = api::read_stored_session()) {
            r.add_secret(session->access_token);
            if (session->refresh_token) r.add_secret(*session->refresh_token);
        }
    } catch (...) {
    }
    // Each source has its own try block, so a failure in one does not keep the others' secrets
    // from being registered.
    try {
        if (auto credentials = api::read_stored_credentials()) r.add_secret(credentials->password);
    } catch (...) {
    }
    try {
        if (auto profile = api::read_stored_profile(); profile && profile->email) r.add_secret(*profile->email);
    } catch (...) {
    }
    r.add_secret(hwid::current_hwid());
    return r;
}

}  // namespace vellora::services::diagnostics
