/*
 * Gives the fuzz harnesses a private scratch folder and home, a way to report a broken promise, a
 * JSON reader with a depth limit and a path test. libFuzzer calls LLVMFuzzerInitialize once before
 * the first input, and start() then sets the folder and descriptor that fresh_folder and broken
 * use. The folder goes at normal exit; abort() skips exit handlers, so a failed run leaves it
 * behind.
 */
#include "support/fuzz_support.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "core/error.hpp"
#include "storage/storage.hpp"

namespace vellora::fuzz {
namespace fs = std::filesystem;
namespace {

int report_fd = STDERR_FILENO;
fs::path process_folder;

void remove_process_folder() {
    std::error_code ec;
    if (!process_folder.empty()) fs::remove_all(process_folder, ec);
}

}  // namespace

void start() {
    report_fd = ::dup(STDERR_FILENO);
    // mkdtemp replaces the X's in place, so the string must be writable and holds the real name
    // afterwards.
    std::string pattern = (fs::temp_directory_path() / "vellora-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    process_folder = pattern;
    std::atexit(remove_process_folder);
    fs::path home = process_folder / "home";
    fs::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    try {
        fs::path log = storage::launcher_log_path();
        // create_symlink fails on an existing path, so an old log has to go first.
        fs::remove(log);
        fs::create_symlink("/dev/null", log);
    } catch (const std::exception& e) {
        broken("the launcher log could not be silenced", e.what());
    }
}

// A second call with the same name empties the folder the first one returned.
fs::path fresh_folder(const char* name) {
    fs::path folder = process_folder / name;
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
    return folder;
}

void broken(std::string_view what, std::string_view detail) {
    std::string text = "\n==fuzz== BROKEN: " + std::string(what);
    if (!detail.empty()) text += "\n==fuzz== detail: " + std::string(detail);
    text += "\n";
    // Written straight to the descriptor, because abort() need not flush buffered output.
    [[maybe_unused]] auto n = ::write(report_fd, text.data(), text.size());
    std::abort();
}

std::optional<json> parse_input(const std::uint8_t* data, std::size_t size, int max_depth) {
    std::string text(reinterpret_cast<const char*>(data), size);
    // Brackets outside strings give the nesting depth.
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            // Skips the escaped character, so \" does not end the string.
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // Refused before parsing, which bounds the parser's nesting: with max_depth 2, "[[["
            // stops at the third bracket.
            if (++depth > max_depth) return std::nullopt;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    try {
        return parse_json(text);
    } catch (const Error&) {
        return std::nullopt;
    }
}

bool lexically_inside(const fs::path& folder, const fs::path& path) {
    // Works on text alone, without following links: for folder /a/b, /a/b/../c becomes ../c and
    // fails, while the folder itself becomes "." and passes.
    fs::path relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
    if (relative.empty()) return false;
    auto first = relative.begin();
    return first != relative.end() && *first != ".." && !relative.is_absolute();
}

}  // namespace vellora::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vellora::fuzz::start();
    return 0;
}
