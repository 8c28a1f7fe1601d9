#pragma once
// What every harness shares: a private home folder for the process (so the
// launcher log never lands in the real one), JSON input read through the
// launcher's own reader, and a check that stops the run with a message when a
// promise of the code under test is broken.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace vellora::fuzz {

// Once per process, before any input: points HOME at a fresh temporary
// folder whose launcher.log is /dev/null, and keeps a descriptor of the real
// standard error for `expect` (libFuzzer's -close_fd_mask=2 silences the
// launcher's own log lines).
void start();

// A fresh, empty folder below the process's temporary folder.
std::filesystem::path fresh_folder(const char* name);

// Prints what was broken and the input's context, then aborts: libFuzzer
// keeps the input as a crash.
[[noreturn]] void broken(std::string_view what, std::string_view detail);
inline void expect(bool ok, std::string_view what, std::string_view detail = {}) {
    if (!ok) broken(what, detail);
}

// The input as JSON through vellora::parse_json; nullopt when it is not JSON
// or nests deeper than `max_depth` (the nesting limit of the reader is
// another piece of work; deeper input is not what these harnesses study).
std::optional<json> parse_input(const std::uint8_t* data, std::size_t size, int max_depth = 64);

// True when `path`, taken lexically, stays inside `folder`.
bool lexically_inside(const std::filesystem::path& folder, const std::filesystem::path& path);

}  // namespace vellora::fuzz

// Every harness defines the libFuzzer entry point; start() is called from
// the shared LLVMFuzzerInitialize.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
