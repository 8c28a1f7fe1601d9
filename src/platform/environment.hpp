#pragma once
// Environment variables as UTF-8 on every system. On Windows getenv and
// setenv speak the ANSI code page, which turns a player's non-Latin user
// name in %APPDATA% or %USERPROFILE% into question marks; these go through
// the UTF-16 environment instead.
#include <optional>
#include <string>

namespace vellora::platform {

// nullopt when the variable is not set (an empty value is returned as is).
std::optional<std::string> get_env(const std::string& name);

// Sets the variable unless it exists already; false when that failed.
bool set_env_if_absent(const std::string& name, const std::string& value);

}  // namespace vellora::platform
