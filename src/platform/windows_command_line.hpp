#pragma once
// How an argument list becomes one Windows command line. A Windows program
// receives a single string and splits it itself; the C runtimes (and
// CommandLineToArgvW) undo exactly this quoting, so any argument, with
// spaces, quotes or trailing backslashes, arrives unchanged. Portable, so
// that the rules are checked on every build.
#include <string>
#include <string_view>
#include <vector>

namespace vellora::platform {

// One argument as the C runtime reads it back: bare when it has no blank or
// quote (and is not empty), else in quotes with backslashes doubled only
// where they precede a quote or the closing quote.
std::string quote_windows_argument(std::string_view argument);

// The program followed by its arguments, each quoted, separated by spaces.
std::string windows_command_line(const std::string& program, const std::vector<std::string>& args);

}  // namespace vellora::platform
