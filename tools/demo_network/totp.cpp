/*
 * Derives a six-digit code from a secret and the time, and checks a submitted code by recomputing
 * it for nearby times.
 */
#include "totp.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdio>

namespace demo {

std::string totp_code(const std::string& secret, std::uint64_t unix_seconds) {
    std::uint64_t counter = unix_seconds / 30;
    unsigned char message[8];
    // Filled from the end, so the counter is hashed in big-endian order.
    for (int i = 7; i >= 0; --i) {
        message[i] = static_cast<unsigned char>(counter & 0xff);
        counter >>= 8;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), secret.data(), static_cast<int>(secret.size()), message, sizeof message, digest, &length);
    // A SHA-1 digest has 20 bytes; an offset of at most 15 keeps offset + 3 within it.
    int offset = digest[length - 1] & 0x0f;
    std::uint32_t binary = ((digest[offset] & 0x7f) << 24) | (digest[offset + 1] << 16) | (digest[offset + 2] << 8) |
                           digest[offset + 3];
    char out[8];
    // Padding keeps leading zeros: 1234 becomes 001234.
    std::snprintf(out, sizeof out, "%06u", binary % 1000000);
    return out;
}

bool totp_accepts(const std::string& secret, const std::string& code, std::uint64_t unix_seconds) {
    // At 59 seconds this tries counters 0, 1 and 2.
    for (int step : {-1, 0, 1}) {
        if (totp_code(secret, unix_seconds + static_cast<std::int64_t>(step) * 30) == code) return true;
    }
    return false;
}

}  // namespace demo
