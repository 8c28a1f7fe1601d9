#pragma once
// The operators' half of the update signature: Ed25519 key pairs and the
// signatures `verify_signature` checks. The private key is PKCS#8 PEM, the
// form `openssl genpkey -algorithm ed25519` writes, so either tool can make
// or use it; the public key is base64 of its 32 raw bytes, the form
// LAUNCHER_UPDATE_PUBKEY takes.
#include <filesystem>
#include <string>

namespace vellora::services::updater {

struct SigningKey {
    std::string private_pem;
    std::string public_key;  // base64 of the 32 raw bytes
};

SigningKey generate_signing_key();

// The public key of a PEM private key; throws Error when the text is not an
// Ed25519 private key.
std::string public_key_of(const std::string& private_pem);

// Base64 signature of the file's exact bytes.
std::string sign_file(const std::filesystem::path& file, const std::string& private_pem);

}  // namespace vellora::services::updater
