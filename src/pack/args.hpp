#pragma once
// Command-line options of one vellora-pack command: positional words,
// "--name VALUE" options and "--name" flags. Anything else is a usage
// problem (exit code 2), reported as text rather than thrown.
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vellora::pack {

struct Args {
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;
    std::set<std::string> flags;
    std::string problem;  // empty when the words were understood

    bool has(const std::string& flag) const { return flags.contains(flag); }
    std::optional<std::string> value(const std::string& name) const;
};

Args parse_args(const std::vector<std::string>& words, std::initializer_list<const char*> value_options,
                std::initializer_list<const char*> flag_options);

}  // namespace vellora::pack
