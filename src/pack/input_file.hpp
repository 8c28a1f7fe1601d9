#pragma once
// Files the operator hands to vellora-pack: read whole, and JSON only through
// the launcher's own reader (with its nesting limit), whatever the command.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace vellora::pack {

// The file's bytes. Throws Error "cannot read the {what} {file}".
std::string read_input_file(const std::filesystem::path& file, std::string_view what);

// The file as JSON, keys in the order written. Throws Error "the {what}
// {file} is not JSON" with the reader's message as cause.
ordered_json read_input_json(const std::filesystem::path& file, std::string_view what);

}  // namespace vellora::pack
