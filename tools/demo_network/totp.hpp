#pragma once
// Time-based one-time codes (RFC 6238: HMAC-SHA1, 30-second steps, 6 digits).
#include <cstdint>
#include <string>

namespace demo {

std::string totp_code(const std::string& secret, std::uint64_t unix_seconds);
// Accepts the current code and those of the neighbouring steps.
bool totp_accepts(const std::string& secret, const std::string& code, std::uint64_t unix_seconds);

}  // namespace demo
