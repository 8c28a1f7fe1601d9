#pragma once
// Publishing a launcher update: the signing key, the package signature and
// the whole answer of the update endpoint (docs/updates.md), checked by the
// updater's own reader before it is printed.
#include <filesystem>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "core/platform.hpp"

namespace vellora::pack {

// Writes a new private key (PEM, mode 0600) and returns its public key.
// Refuses to replace an existing file: a lost key cannot sign updates for
// the launchers already out there.
std::string write_new_signing_key(const std::filesystem::path& key_file);

// The private key's PEM text. Refuses a key file whose mode lets anyone
// but its owner at it (not on Windows).
std::string read_signing_key(const std::filesystem::path& key_file);

// An answer made earlier (--add-to), through the launcher's JSON reader.
ordered_json read_update_answer(const std::filesystem::path& file);

struct UpdateRelease {
    std::string version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;  // RFC 3339; none: now
    bool mandatory = false;
    Platform platform;
    std::string url;
    std::filesystem::path package;
    std::filesystem::path key_file;
    std::optional<ordered_json> add_to;  // an answer of the same version for other platforms
};

// The endpoint's answer with this platform's package in it. Throws Error
// naming what is wrong (a version that is not semantic, a date, a URL, a
// key, or an answer the launcher would not read).
ordered_json build_update_answer(const UpdateRelease& release);

}  // namespace vellora::pack
