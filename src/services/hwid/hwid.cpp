#include "services/hwid/hwid.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdlib>
#include <fstream>

#include "core/sha256.hpp"
#include "core/strings.hpp"

namespace vellora::services::hwid {
namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// 32 hexadecimal digits as 16 bytes; nullopt for anything else.
std::optional<std::string> id128_bytes(std::string_view text) {
    if (text.size() != 32) return std::nullopt;
    std::string bytes(16, '\0');
    for (std::size_t i = 0; i < 16; ++i) {
        int high = hex_digit(text[2 * i]);
        int low = hex_digit(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes[i] = static_cast<char>(high << 4 | low);
    }
    return bytes;
}

// The machine id of one file: its first line, trimmed. An empty file, the
// "uninitialized" marker of a first boot or the all-zero id count as none.
std::optional<std::string> read_machine_id(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string line;
    std::getline(in, line);
    auto bytes = id128_bytes(trim(line));
    if (!bytes || *bytes == std::string(16, '\0')) return std::nullopt;
    return bytes;
}

std::optional<std::string> processor_identifier() {
    const char* raw = std::getenv("PROCESSOR_IDENTIFIER");
    if (!raw) return std::nullopt;
    std::string value(raw);
    if (utf8_lossy(value) != value || is_blank(value)) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::string> machine_app_specific_id(std::span<const std::filesystem::path> machine_id_files) {
    for (const auto& path : machine_id_files) {
        auto machine = read_machine_id(path);
        if (!machine) continue;
        auto app = id128_bytes(kApplicationId);
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (!HMAC(EVP_sha256(), machine->data(), static_cast<int>(machine->size()),
                  reinterpret_cast<const unsigned char*>(app->data()), app->size(), digest, &length) ||
            length < 16) {
            return std::nullopt;
        }
        // Marked as a random (version 4) UUID, as systemd does, so the id reads
        // like any other 128-bit id and shows nothing of its origin.
        digest[6] = static_cast<unsigned char>((digest[6] & 0x0f) | 0x40);
        digest[8] = static_cast<unsigned char>((digest[8] & 0x3f) | 0x80);
        return hex_lower(std::string_view(reinterpret_cast<const char*>(digest), 16));
    }
    return std::nullopt;
}

std::string hwid_for(Os os, std::span<const std::filesystem::path> machine_id_files) {
    std::string source;
    if (auto processor = processor_identifier()) {
        source = *processor;
    } else if (os == Os::Linux) {
        source = machine_app_specific_id(machine_id_files).value_or("");
    }
    if (source.empty()) source = kFallbackKey;
    return to_upper_ascii(sha256_hex(source));
}

std::string current_hwid() { return hwid_for(Platform::host().os, kMachineIdFiles); }

}  // namespace vellora::services::hwid
