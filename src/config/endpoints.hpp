#pragma once
// Addresses of the network API and the Gml backend, and the Discord presence
// texts, read once when the application state is built.
#include <optional>
#include <string>

namespace vellora::config {

struct EndpointConfig {
    std::string login_url;
    std::string register_url;
    std::string me_url;
    std::string hwid_url;
    std::string gml_signin_url;
    std::string news_list_url;
    std::string assemblies_manifest_url;
    std::string optional_mods_url;

    static EndpointConfig from_env();
};

struct DiscordConfig {
    std::optional<std::string> client_id;
    std::optional<std::string> details;
    std::optional<std::string> state;
    std::optional<std::string> large_image_key;
    std::optional<std::string> large_image_text;
    std::optional<std::string> small_image_key;
    std::optional<std::string> small_image_text;

    static DiscordConfig from_env();
    bool is_enabled() const;
};

}  // namespace vellora::config
