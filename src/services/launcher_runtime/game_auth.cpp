#include "services/launcher_runtime/game_auth.hpp"

#include "config/env.hpp"
#include "core/error.hpp"
#include "core/strings.hpp"
#include "platform/utf8_path.hpp"
#include "services/launcher_runtime/version.hpp"

namespace vellora::services::launcher_runtime {

GameAuth extract_game_auth(const json& answer, const models::LaunchRequest& request) {
    const json* data = answer.is_object() ? member(answer, "data") : nullptr;
    const json& d = data ? *data : answer;

    GameAuth auth;
    if (auto name = trimmed_string(d, "name")) {
        auth.username = *name;
    } else if (request.session.login) {
        auth.username = *request.session.login;
    } else {
        auth.username = request.login;
    }
    auto uuid = trimmed_string(d, "uuid");
    if (!uuid) throw Error("gml payload is missing uuid");
    auth.uuid = *uuid;
    auto token = trimmed_string(d, "accessToken");
    if (!token) throw Error("gml payload is missing accessToken");
    auth.access_token = *token;
    if (auto client_id = trimmed_string(d, "clientId")) auth.client_id = *client_id;
    if (auto xuid = trimmed_string(d, "xuid")) auth.xuid = *xuid;
    return auth;
}

std::string authlib_api_root() { return config::env_string("GML_AUTHLIB_URL", ""); }

std::string agent_argument(const std::filesystem::path& agent_jar, const std::string& api_root) {
    return "-javaagent:" + platform::path_text(agent_jar) + "=" + api_root;
}

}  // namespace vellora::services::launcher_runtime
