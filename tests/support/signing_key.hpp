#pragma once
// Ed25519 signatures as the launcher's updater checks them, for tests that
// serve a signed package.
#include <memory>
#include <string>

#include <openssl/evp.h>

namespace vellora::testing {

std::string base64(const std::string& bytes);

// An Ed25519 key pair made for one test.
class SigningKey {
public:
    SigningKey();

    std::string public_key_base64() const;
    // Base64 of the signature of `message`.
    std::string sign(const std::string& message) const;

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

}  // namespace vellora::testing
