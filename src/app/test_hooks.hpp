#pragma once
// Hooks for the program's own end-to-end test, off unless the environment
// turns them on:
//   VELLORA_TEST_REPORT=<file>  lines describing what the program did
//                               (windows mapped, pages loaded, page reports)
//   VELLORA_TEST_PAGE=<file>    an HTML file served in place of index.html
//   VELLORA_TEST_SCRIPT=<file>  a script served as test-page.js (pages run
//                               no inline script)
//   VELLORA_TEST_DEVTOOLS_PORT=<port>  the browser shell's browser also
//                               listens for DevTools on 127.0.0.1:<port>, so
//                               a test can drive its pages
#include <optional>
#include <string>

namespace vellora::app::test_hooks {

bool enabled();
void report(const std::string& line);
std::optional<std::string> page();
std::optional<std::string> page_script();
std::optional<int> devtools_port();

}  // namespace vellora::app::test_hooks
