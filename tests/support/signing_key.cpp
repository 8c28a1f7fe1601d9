/*
 * Creates a fresh Ed25519 key pair and signs with it through OpenSSL, handing out both the raw
 * public key and each signature as Base64 text on one line.
 */
#include "support/signing_key.hpp"

namespace vellora::testing {

std::string base64(const std::string& bytes) {
    // Base64 turns each 3 bytes, or part of 3, into 4 characters: 32 key bytes give 44. The extra
    // byte holds the NUL that EVP_EncodeBlock adds, and resize drops it.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

SigningKey::SigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free) {}

std::string SigningKey::public_key_base64() const {
    std::string raw(32, '\0');
    std::size_t size = raw.size();
    EVP_PKEY_get_raw_public_key(key_.get(), reinterpret_cast<unsigned char*>(raw.data()), &size);
    return base64(raw);
}

std::string SigningKey::sign(const std::string& message) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::string signature(64, '\0');
    std::size_t size = signature.size();
    // The digest stays null because Ed25519 does its own hashing.
    EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get());
    EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                   reinterpret_cast<const unsigned char*>(message.data()), message.size());
    return base64(signature);
}

}  // namespace vellora::testing
