/*
 * Reads whole files for the commands and names the file in the error when that fails.
 */
#include "pack/input_file.hpp"

#include <fstream>
#include <sstream>

#include "core/error.hpp"
#include "platform/utf8_path.hpp"

namespace vellora::pack {

std::string read_input_file(const std::filesystem::path& file, std::string_view what) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    if (in) text << in.rdbuf();
    // An empty file gives "": copying nothing sets the fail bit of text, while this test looks at
    // in.
    if (!in) fail("cannot read the {} {}", what, platform::path_text(file));
    return text.str();
}

ordered_json read_input_json(const std::filesystem::path& file, std::string_view what) {
    // Stays outside with_context, so an unreadable file is not reported as bad JSON.
    std::string text = read_input_file(file, what);
    return with_context(fmt::format("the {} {} is not JSON", what, platform::path_text(file)),
                        [&] { return parse_ordered_json(text); });
}

}  // namespace vellora::pack
