#pragma once
// Text shaped like a secret, found without knowing its value: a value under
// a key that names a secret ("accessToken": "...", password=..., the game's
// --accessToken ..., the game's "Session ID is token:..."), a bearer token,
// an e-mail address in any script, a sealed value, a 64-digit upper-case
// hardware id. Hand-written scanners, linear in the length of the line and
// without recursion, so that a hostile line of any length is safe.
#include <string>
#include <string_view>

namespace vellora::services::diagnostics {

// True for keys such as "accessToken", "refresh_token", "password", "session",
// "totpCode", "email", "e-mail", "hwid", "Authorization". The same words make
// a key a secret in the text forms below.
bool is_secret_key(std::string_view key);

// One line with each secret-shaped part replaced: values by "[redacted]",
// e-mail addresses by "[email]", sealed values by "[sealed]", hardware ids
// by "[hwid]".
std::string redact_shapes(std::string_view line);

}  // namespace vellora::services::diagnostics
