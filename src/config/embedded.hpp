#pragma once
// The compiled-in configuration table (`embedded_env`). Host names and the
// Discord application come from CMake cache variables.
#include <string_view>
#include <utility>
#include <vector>

namespace vellora::config {

const std::vector<std::pair<std::string_view, std::string_view>>& embedded_values();

// Compiled-in hosts, without a trailing "/".
std::string_view api_host();
std::string_view gml_host();

}  // namespace vellora::config
