#pragma once
// Turns the download descriptions of a Minecraft version document (client
// jar, logging configuration, libraries) into extra manifest entries, so they
// go through the same planning and verified download as the manifest's own.
#include <vector>

#include "core/json.hpp"
#include "core/platform.hpp"

namespace vellora::services::launcher_manifest {

// Appends, after the entries already present and skipping paths they
// already name: "versions/{id}/client.jar", "assets/log_configs/{id}", then
// the libraries needed on `platform` in document order. Fails only with
// "version metadata is not an object".
void append_version_metadata_files(std::vector<json>& entries, const json& document, const Platform& platform);

}  // namespace vellora::services::launcher_manifest
