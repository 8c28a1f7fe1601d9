#pragma once
// The game's command line: the placeholder and feature tables of a launch and
// the order in which the final argument list is put together:
//   agent, -Xms, -Xmx, filtered JVM templates, main class, game arguments
//   with the six identity pairs.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/platform.hpp"
#include "services/launcher_runtime/game_auth.hpp"
#include "services/launcher_runtime/rules.hpp"

namespace vellora::services::launcher_runtime {

struct LaunchPaths {
    std::filesystem::path data_directory;  // assets/ and natives/ live here
    std::filesystem::path game_directory;  // the game's working directory
};

Variables launch_variables(const GameAuth& auth, const std::string& version_name, const LaunchPaths& paths,
                           const std::string& assets_index_name, const std::vector<std::string>& classpath,
                           const Platform& platform);

// Every launcher feature, all off: specs that demand one are dropped.
json launch_features();

// Heap sizes from the settings: maximum at least 1024 MB, initial capped at 2048 MB.
struct HeapSizes {
    std::uint32_t initial_mb;
    std::uint32_t maximum_mb;
};
HeapSizes heap_sizes(std::uint32_t ram_mb);

// Asset index name: assetIndex.id, else assets, else the version name.
std::string assets_index_name(const json& merged, const std::string& version_name);

std::vector<std::string> assemble_command_line(const json& merged, const std::string& main_class,
                                               const Variables& variables, const json& features,
                                               std::uint32_t ram_mb, const std::string& agent_arg,
                                               const GameAuth& auth, const Platform& platform);

}  // namespace vellora::services::launcher_runtime
