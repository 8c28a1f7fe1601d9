#pragma once
// The authlib-injector agent jar, shared by every assembly below the game
// directory: <root>/javaagent/authlib-injector-1.2.5-alpha-1.jar.
#include <filesystem>
#include <optional>
#include <stop_token>

#include "services/http/client.hpp"
#include "services/http/file_hosts.hpp"
#include "services/launcher/transfer_progress.hpp"

namespace vellora::services::launcher_install {

inline constexpr const char* kAuthlibInjectorFileName = "authlib-injector-1.2.5-alpha-1.jar";

std::optional<std::filesystem::path> find_authlib_injector_jar(const std::filesystem::path& root);
// Removes older agent jars and the temporary files of unfinished downloads;
// call it holding agent_lock_file (services/launcher/paths.hpp).
void cleanup_stale_authlib_injectors(const std::filesystem::path& directory);
// Returns the agent path, downloading the jar (verified against
// AUTHLIB_INJECTOR_SHA256 when set) when it is missing, under the agent's
// lock (a second caller waits, until `stop`). The jar's address is tried,
// then the client's mirrors; `hosts` are the install's when it is part of one.
// A download reports its bytes to `on_bytes`.
std::filesystem::path ensure_authlib_injector(const std::filesystem::path& root, const http::Client& client,
                                              std::stop_token stop = {}, http::FileHosts* hosts = nullptr,
                                              const launcher::ByteProgress& on_bytes = {});

}  // namespace vellora::services::launcher_install
