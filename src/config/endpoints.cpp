/*
 * Fills the endpoint and Discord settings from the configuration keys, the environment first and
 * the compiled-in table second. Endpoints are plain strings, empty when a key has no value;
 * Discord fields stay absent instead, so callers can tell which texts to leave out.
 */
#include "config/endpoints.hpp"

#include "config/env.hpp"
#include "core/strings.hpp"

namespace vellora::config {
namespace {

std::string endpoint(const char* key) { return env_string(key, embedded_env(key).value_or("")); }

}  // namespace

EndpointConfig EndpointConfig::from_env() {
    EndpointConfig c;
    c.login_url = endpoint("LAUNCHER_LOGIN_URL");
    c.register_url = endpoint("LAUNCHER_REGISTER_URL");
    c.me_url = endpoint("LAUNCHER_ME_URL");
    c.hwid_url = endpoint("LAUNCHER_HWID_URL");
    c.gml_signin_url = endpoint("GML_SIGNIN_URL");
    c.news_list_url = endpoint("NEWS_LIST_URL");
    c.assemblies_manifest_url = endpoint("ASSEMBLIES_MANIFEST_URL");
    c.optional_mods_url = endpoint("OPTIONAL_MODS_URL");
    return c;
}

// The table holds only the client id and the large image key, so the other fields are set only
// through the environment or a .env file.
DiscordConfig DiscordConfig::from_env() {
    DiscordConfig c;
    c.client_id = env_optional("DISCORD_CLIENT_ID");
    c.details = env_optional("DISCORD_DETAILS");
    c.state = env_optional("DISCORD_STATE");
    c.large_image_key = env_optional("DISCORD_LARGE_IMAGE_KEY");
    c.large_image_text = env_optional("DISCORD_LARGE_IMAGE_TEXT");
    c.small_image_key = env_optional("DISCORD_SMALL_IMAGE_KEY");
    c.small_image_text = env_optional("DISCORD_SMALL_IMAGE_TEXT");
    return c;
}

bool DiscordConfig::is_enabled() const { return client_id && !is_blank(*client_id); }

}  // namespace vellora::config
