// The glob set of directory policies, from patterns and paths a manifest
// controls. Input: patterns one per line, an empty line, then paths one per
// line. A bad pattern fails with vellora::Error and leaves the set as it was;
// the set matches a path exactly when one of its patterns alone does; a
// pattern without special characters matches itself.
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "services/launcher_install/globset.hpp"
#include "support/fuzz_support.hpp"

namespace {

using vellora::Error;
using vellora::services::launcher_install::GlobSet;

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

bool is_plain(std::string_view pattern) { return pattern.find_first_of("*?[{") == std::string_view::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto lines = lines_of(text);
    std::vector<std::string_view> patterns;
    std::vector<std::string_view> paths;
    bool in_paths = false;
    for (auto line : lines) {
        if (!in_paths && line.empty()) {
            in_paths = true;
            continue;
        }
        (in_paths ? paths : patterns).push_back(line);
    }

    GlobSet all;
    std::vector<GlobSet> singles;
    for (auto pattern : patterns) {
        GlobSet single;
        try {
            single.add(pattern);
        } catch (const Error&) {
            // The same pattern must fail on the shared set too, leaving it unchanged.
            bool before = all.empty();
            bool failed = false;
            try {
                all.add(pattern);
            } catch (const Error&) {
                failed = true;
            }
            vellora::fuzz::expect(failed, "a pattern fails alone but not in a set", pattern);
            vellora::fuzz::expect(all.empty() == before, "a failing pattern changed the set", pattern);
            continue;
        }
        all.add(pattern);
        if (is_plain(pattern)) vellora::fuzz::expect(single.matches(pattern), "a plain pattern misses itself", pattern);
        singles.push_back(std::move(single));
    }
    for (auto path : paths) {
        bool any = false;
        for (const auto& single : singles) any = any || single.matches(path);
        vellora::fuzz::expect(all.matches(path) == any, "the set and its patterns disagree", path);
    }
    return 0;
}
