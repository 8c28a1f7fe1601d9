#pragma once
// The game's command line: the placeholder and feature tables of a launch and
// the order in which the final argument list is put together:
//   agent, -Xms, -Xmx, filtered JVM templates, main class, game arguments
//   with the six identity pairs, then the server to join.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/platform.hpp"
#include "services/launcher_runtime/game_auth.hpp"
#include "services/launcher_runtime/join_target.hpp"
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
// Joining a server turns the quick-play ones on (see assemble_command_line).
json launch_features();

// Whether the document's own game arguments offer joining a server through
// quick play: an argument guarded by the feature is_quick_play_multiplayer.
bool offers_quick_play_join(const json& merged);

// Heap sizes from the settings: maximum at least 1024 MB, initial capped at 2048 MB.
struct HeapSizes {
    std::uint32_t initial_mb;
    std::uint32_t maximum_mb;
};
HeapSizes heap_sizes(std::uint32_t ram_mb);

// Asset index name: assetIndex.id, else assets, else the version name.
std::string assets_index_name(const json& merged, const std::string& version_name);

// With a `join` target the game starts connected to that server: a document
// offering quick play gets is_quick_play_multiplayer and
// has_quick_plays_support on and ${quickPlayMultiplayer} = host:port; any
// other document gets --server host --port port after the identity pairs.
std::vector<std::string> assemble_command_line(const json& merged, const std::string& main_class,
                                               const Variables& variables, const json& features,
                                               std::uint32_t ram_mb, const std::string& agent_arg,
                                               const GameAuth& auth, const Platform& platform,
                                               const JoinTarget* join = nullptr);

}  // namespace vellora::services::launcher_runtime
