#pragma once
// The game identity taken from the Gml sign-in answer, and the agent
// argument that points the game's authentication at the Gml backend.
#include <filesystem>
#include <string>

#include "core/json.hpp"
#include "models/launch.hpp"

namespace vellora::services::launcher_runtime {

struct GameAuth {
    std::string username;
    std::string uuid;
    std::string access_token;
    std::string client_id = "clientId";
    std::string xuid = "xuid";
    std::string user_type = "Mojang";
    std::string version_type = "release";
};

// Reads the answer's `data` member when it has one, else the answer itself.
// Throws "gml payload is missing uuid" / "... accessToken".
GameAuth extract_game_auth(const json& answer, const models::LaunchRequest& request);

// The API root given to the agent (GML_AUTHLIB_URL).
std::string authlib_api_root();
// "-javaagent:<jar>=<api root>".
std::string agent_argument(const std::filesystem::path& agent_jar, const std::string& api_root);

}  // namespace vellora::services::launcher_runtime
