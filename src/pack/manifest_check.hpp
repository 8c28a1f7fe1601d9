#pragma once
// `vellora-pack check`: reads a manifest the way the launcher does and
// reports every rule that makes an install fail, and what is probably a
// mistake (no checksum or size, files no platform installs, files outside the
// managed folders, a clean-up that deletes nothing or everything); then,
// optionally, compares it with the published folder and with the addresses.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "pack/findings.hpp"
#include "services/http/client.hpp"

namespace vellora::pack {

// Assembly manifests and game-files manifests differ in their policy
// defaults (the game files' clean-up is on and looks after "mods").
enum class ManifestKind { Assembly, Game };

// "manifest.vlr" is the launcher's name for game-files manifests.
ManifestKind kind_from_file_name(const std::filesystem::path& manifest);

// An entry that planning would accept, as the later checks need it.
struct PlannedEntry {
    std::string where;     // the "path" as written
    std::string relative;  // where the launcher puts it
    std::string url;
    std::optional<std::string> sha256;  // lower case, when well formed
    std::optional<std::uint64_t> size;
};

// The document on its own, planned by the install's own planning with the
// assembly's "buildUrl" when it is known. Returns the entries the later
// checks look at.
std::vector<PlannedEntry> check_manifest(const json& manifest, ManifestKind kind,
                                         const std::optional<std::string>& build_url, Findings& findings);

// Every entry present in the folder with its size and checksum; files of the
// folder no entry names are warnings.
void check_against_folder(const std::vector<PlannedEntry>& entries, const std::filesystem::path& folder,
                          Findings& findings);

// Asks every address for its head (status and length), a few at a time.
void check_addresses(const std::vector<PlannedEntry>& entries, const services::http::Client& client,
                     Findings& findings);

// Reads the manifest file; an unreadable or unparsable file is an error
// finding and nothing else is checked.
std::optional<json> read_manifest_file(const std::filesystem::path& file, Findings& findings);

}  // namespace vellora::pack
