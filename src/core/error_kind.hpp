#pragma once
// What kind of failure an error is: a short closed list the interface
// presents by (what the player can do about it), set where the error is
// raised. The names are the wire strings.
#include <string_view>
#include <system_error>

namespace vellora {

enum class ErrorKind {
    internal,              // anything else (the default)
    network_unreachable,   // could not connect / resolve / connection reset
    network_timeout,       // a request's time limit ran out
    network_stalled,       // nothing arrived for the stall limit
    network_tls,           // TLS / certificate failure
    http_status,           // the server answered with an error status
    auth_bad_credentials,  // wrong login or password
    auth_totp_required,    // the account needs a two-factor code
    auth_totp_wrong,       // the two-factor code was wrong
    auth_blocked,          // the account is blocked, or sign-in refused for that reason
    disk_full,             // no space left on the device
    disk_permission,       // permission denied / read-only file system
    java_missing,          // no Java runtime found or downloadable
    java_unusable,         // a Java runtime that does not run or is the wrong version
    manifest_invalid,      // a manifest, catalogue, version file or answer that cannot be read
    checksum,              // a file does not match its expected hash or size
    cancelled,             // the player, or closing the program, cancelled it
    busy,                  // another operation holds what this one needs
};

// "network.stalled", "auth.totp_required", ...
std::string_view kind_name(ErrorKind kind);

// disk.full or disk.permission for the codes that mean them, else internal.
ErrorKind kind_of(const std::error_code& code);

}  // namespace vellora
