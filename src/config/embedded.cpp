/*
 * Supplies the compiled-in configuration: two host names and a table from key to text. Each macro
 * is defined only when the build has not set it, so a build definition replaces the default. The
 * table joins hosts and paths while compiling, and embedded_env in env.cpp searches it when the
 * environment gives no usable value.
 */
#include "config/embedded.hpp"

#ifndef VELLORA_API_HOST
// Must stay a string literal without a trailing "/": the table joins it to paths that start with
// "/" by placing the literals side by side.
#define VELLORA_API_HOST "https://api.vellora.example"
#endif
#ifndef VELLORA_GML_HOST
#define VELLORA_GML_HOST "https://gml.vellora.example"
#endif
#ifndef VELLORA_DISCORD_CLIENT_ID
#define VELLORA_DISCORD_CLIENT_ID "1302954781364392016"
#endif
#ifndef VELLORA_OPTIONAL_MODS_URL
// Built from the API host, so changing only the host moves this address too, while defining this
// macro replaces the whole address.
#define VELLORA_OPTIONAL_MODS_URL VELLORA_API_HOST "/api/v1/launcher/optional-mods"
#endif
#ifndef VELLORA_UPDATE_PUBKEY
// Ed25519 public key of the release signing key (base64 of the 32 raw bytes).
#define VELLORA_UPDATE_PUBKEY "9KCaUoLI766oWpA5j6VYDb/XVCjfWe+LZH5ejcjQ27w="
#endif

namespace vellora::config {

std::string_view api_host() { return VELLORA_API_HOST; }
std::string_view gml_host() { return VELLORA_GML_HOST; }

const std::vector<std::pair<std::string_view, std::string_view>>& embedded_values() {
    // Built once, on the first call. The views point at string literals, so they and the returned
    // reference stay valid until the program ends. Keys must be unique, because the lookup stops
    // at the first match.
    static const std::vector<std::pair<std::string_view, std::string_view>> table = {
        {"LAUNCHER_LOGIN_URL", VELLORA_API_HOST "/api/v1/launcher/auth/login"},
        {"LAUNCHER_REGISTER_URL", VELLORA_API_HOST "/auth/register"},
        {"LAUNCHER_ME_URL", VELLORA_API_HOST "/api/v1/launcher/auth/me"},
        {"LAUNCHER_HWID_URL", VELLORA_API_HOST "/api/v1/launcher/hwid"},
        {"GML_SIGNIN_URL", VELLORA_GML_HOST "/api/v1/integrations/auth/signin"},
        {"NEWS_LIST_URL", VELLORA_API_HOST "/api/v1/news?limit=4"},
        {"ASSEMBLIES_MANIFEST_URL", VELLORA_API_HOST "/launcher/assemblies-manifest"},
        {"OPTIONAL_MODS_URL", VELLORA_OPTIONAL_MODS_URL},
        {"DISCORD_CLIENT_ID", VELLORA_DISCORD_CLIENT_ID},
        {"DISCORD_LARGE_IMAGE_KEY", "icon"},
        {"LAUNCHER_STATUS_URL", VELLORA_API_HOST "/api/v1/minecraft/status"},
        {"LAUNCHER_UPDATE_URL", VELLORA_API_HOST "/launcher/updates/{{target}}/{{arch}}/{{current_version}}"},
        {"LAUNCHER_UPDATE_PUBKEY", VELLORA_UPDATE_PUBKEY},
        {"GML_AUTHLIB_URL", VELLORA_GML_HOST "/api/v1/integrations/authlib/minecraft"},
        {"AUTHLIB_INJECTOR_URL",
         "https://github.com/Gml-Launcher/Gml.Authlib.Injector/releases/download/authlib-injector-1.2.5-alpha-1/"
         "authlib-injector-1.2.5-alpha-1.jar"},
        {"JDK21_URL_WINDOWS", "https://aka.ms/download-jdk/microsoft-jdk-21.0.10-windows-x64.zip"},
        {"LAUNCHER_SITE_URL", "vellora.example"},
        {"JDK21_URL_LINUX", "https://aka.ms/download-jdk/microsoft-jdk-21.0.10-linux-x64.tar.gz"},
    };
    return table;
}

}  // namespace vellora::config
