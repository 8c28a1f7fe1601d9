#pragma once
// `vellora-pack publish`: an assembly folder becomes a content-addressed
// store that any static host, CDN or bucket can serve. Every distinct file
// lies once at "objects/<first two hex digits>/<sha256>", never changes
// under that name, and the manifest's entries point there; publishing the
// next version writes only the objects the store does not hold yet.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "pack/manifest_builder.hpp"

namespace vellora::pack {

struct PublishOptions {
    // The folder, the store's base URL, the policy and the platform rules;
    // the entries always point at objects.
    ManifestOptions manifest;
    std::filesystem::path store;
    std::filesystem::path manifest_file;  // written last, when every object is in place
};

struct PublishSummary {
    std::uint64_t files = 0;            // entries of the manifest
    std::uint64_t objects_written = 0;  // new, or replacing a damaged one
    std::uint64_t objects_present = 0;  // already in the store with the right bytes
    std::uint64_t bytes_written = 0;

    std::string text() const;
    ordered_json to_json() const;
};

// Builds the manifest (refusing what `build_manifest` refuses, before
// anything is written), writes the missing objects (each through a
// temporary file renamed into place) and then the manifest. A store inside
// the folder is refused. On failure the manifest file is as it was, and
// the store holds only whole objects.
PublishSummary publish(const PublishOptions& options, std::vector<std::string>& refused);

}  // namespace vellora::pack
