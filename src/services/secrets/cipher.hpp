#pragma once
// AES-256-GCM of sealed values: nonce (12 bytes) | ciphertext | tag (16 bytes).
#include <string>
#include <string_view>

namespace vellora::services::secrets {

std::string seal_bytes(std::string_view plain, const std::string& key);
// Error when the bytes are damaged or were sealed under another key.
std::string open_bytes(const std::string& sealed, const std::string& key);

}  // namespace vellora::services::secrets
