/*
 * Wraps one OpenSSL digest context that the constructor starts, update() feeds in as many pieces
 * as wanted, and hex_digest() ends.
 */
#include "core/sha256.hpp"

#include <openssl/evp.h>

#include "core/error.hpp"
#include "core/strings.hpp"

namespace vellora {

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
    if (!ctx_ || EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr) != 1) throw Error("failed to initialise SHA-256");
}

Sha256::~Sha256() { EVP_MD_CTX_free(ctx_); }

void Sha256::update(const void* data, std::size_t size) { EVP_DigestUpdate(ctx_, data, size); }

std::string Sha256::hex_digest() {
    // Room for the largest digest OpenSSL has; SHA-256 sets `length` to 32, giving 64 hexadecimal
    // characters.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx_, digest, &length);
    return hex_lower(std::string_view(reinterpret_cast<const char*>(digest), length));
}

std::string sha256_hex(std::string_view data) {
    Sha256 h;
    h.update(data);
    return h.hex_digest();
}

}  // namespace vellora
