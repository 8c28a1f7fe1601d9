#pragma once
// vellora://play/<name> links given to the program (models/play_link.hpp
// reads them): which argument is one, and passing a good one to the page,
// which selects that server and focuses Play. Starting the game stays the
// player's click.
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace vellora::app {

// The event the main window's page receives: { "server": <name> }.
inline constexpr std::string_view kPlayLinkEvent = "launcher://play-link";

// The link the program was started with: its first argument that is not an
// option (not starting with "-"), whatever it says.
std::optional<std::string> link_argument(int argc, char** argv);

// True when the command line asks to remove the link registration
// (--unregister-links): the program does that and ends.
bool wants_link_scheme_removed(int argc, char** argv);

// Sends the server `link` names to the main window's page; a link that is
// not a play link is ignored with a log line.
void open_play_link(shell::Shell& shell, std::string_view link);

// The system's link registration (play_links_posix.cpp, play_links_win.cpp).
// Windows: the current user's vellora: scheme opens this program; written at
// the first start and kept pointing at this program's file, until the player
// removes it with --unregister-links. Linux: the package's desktop entry
// registers the scheme; both do nothing.
void register_link_scheme();
// Throws vellora::Error when the registration cannot be removed.
void unregister_link_scheme();

}  // namespace vellora::app
