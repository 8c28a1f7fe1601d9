#pragma once
// Links that open the launcher on a server, as a web page or a chat shows
// them: vellora://play/<name>, <name> being a catalogue entry's name,
// percent-encoded. Only that form is read; whether the name is in the
// catalogue is the page's check, which holds the catalogue.
#include <cstddef>
#include <string>
#include <string_view>

namespace vellora::models {

inline constexpr std::string_view kLinkScheme = "vellora";
// Of the decoded name.
inline constexpr std::size_t kMaxLinkedNameBytes = 128;

// The server name `link` asks for: percent-decoded, valid UTF-8 without
// control characters, 1 to kMaxLinkedNameBytes bytes. Throws vellora::Error
// saying why a link is refused; the message never repeats the link.
std::string play_link_target(std::string_view link);

}  // namespace vellora::models
