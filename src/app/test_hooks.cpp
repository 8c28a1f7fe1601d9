/*
 * Reads the environment anew on each call and keeps no value between calls, so a caller that needs
 * a stable answer has to hold on to it. A variable set to an empty string counts as unset
 * throughout.
 */
#include "app/test_hooks.hpp"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace vellora::app::test_hooks {
namespace {

const char* report_path() {
    const char* path = std::getenv("VELLORA_TEST_REPORT");
    return path && *path ? path : nullptr;
}

}  // namespace

bool enabled() { return report_path() != nullptr; }

void report(const std::string& line) {
    const char* path = report_path();
    if (!path) return;
    static std::mutex mutex;
    // One writer at a time. The stream is declared after the lock, so it is flushed and closed
    // before the next thread gets in.
    std::lock_guard lock(mutex);
    std::ofstream out(path, std::ios::app);
    out << line << '\n';
}

namespace {

// The text of the file the environment variable names.
std::optional<std::string> named_file(const char* variable) {
    const char* path = std::getenv(variable);
    if (!path || !*path) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::optional<std::string> page() { return named_file("VELLORA_TEST_PAGE"); }

std::optional<std::string> page_script() { return named_file("VELLORA_TEST_SCRIPT"); }

std::optional<int> devtools_port() {
    const char* text = std::getenv("VELLORA_TEST_DEVTOOLS_PORT");
    if (!text || !*text) return std::nullopt;
    // atoi gives 0 for text with no leading number, so "abc" is refused below just as "0" and
    // "70000" are, while "9222x" passes as 9222.
    int port = std::atoi(text);
    if (port <= 0 || port > 65535) return std::nullopt;
    return port;
}

}  // namespace vellora::app::test_hooks
