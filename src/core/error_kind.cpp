/*
 * Maps error kinds to their wire strings and operating system codes to kinds. Only disk space and
 * permission codes get a kind of their own; the rest become internal, which callers such as
 * Error::caused_by read as "no particular kind".
 */
#include "core/error_kind.hpp"

namespace vellora {

std::string_view kind_name(ErrorKind kind) {
    // There is no default case, so a compiler can warn when a new kind has no name here. The
    // return after the switch covers a value outside the list.
    switch (kind) {
        case ErrorKind::internal: return "internal";
        case ErrorKind::network_unreachable: return "network.unreachable";
        case ErrorKind::network_timeout: return "network.timeout";
        case ErrorKind::network_stalled: return "network.stalled";
        case ErrorKind::network_tls: return "network.tls";
        case ErrorKind::http_status: return "http.status";
        case ErrorKind::auth_bad_credentials: return "auth.bad_credentials";
        case ErrorKind::auth_totp_required: return "auth.totp_required";
        case ErrorKind::auth_totp_wrong: return "auth.totp_wrong";
        case ErrorKind::auth_blocked: return "auth.blocked";
        case ErrorKind::disk_full: return "disk.full";
        case ErrorKind::disk_permission: return "disk.permission";
        case ErrorKind::java_missing: return "java.missing";
        case ErrorKind::java_unusable: return "java.unusable";
        case ErrorKind::manifest_invalid: return "manifest.invalid";
        case ErrorKind::checksum: return "checksum";
        case ErrorKind::cancelled: return "cancelled";
        case ErrorKind::busy: return "busy";
    }
    return "internal";
}

ErrorKind kind_of(const std::error_code& code) {
    if (!code) return ErrorKind::internal;
    // Comparing with std::errc tests the portable condition, so a code from the system category
    // matches too when that category maps it to the same condition.
    if (code == std::errc::no_space_on_device) return ErrorKind::disk_full;
    if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted ||
        code == std::errc::read_only_file_system) {
        return ErrorKind::disk_permission;
    }
    return ErrorKind::internal;
}

}  // namespace vellora
