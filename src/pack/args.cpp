/*
 * Sorts a command's words into positionals, options with a value and flags, using the two lists
 * the command passes in. Parsing stops at the first problem and returns what was gathered so far,
 * so callers test problem before using the rest.
 */
#include "pack/args.hpp"

#include <algorithm>

namespace vellora::pack {

std::optional<std::string> Args::value(const std::string& name) const {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

Args parse_args(const std::vector<std::string>& words, std::initializer_list<const char*> value_options,
                std::initializer_list<const char*> flag_options) {
    auto listed = [](std::initializer_list<const char*> names, const std::string& word) {
        return std::any_of(names.begin(), names.end(), [&](const char* n) { return word == n; });
    };
    Args args;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // A lone "-" and an empty word fall through to the positionals.
        if (word.size() > 1 && word.starts_with("-")) {
            if (listed(flag_options, word)) {
                args.flags.insert(word);
            } else if (listed(value_options, word)) {
                if (i + 1 >= words.size()) {
                    args.problem = word + " needs a value";
                    return args;
                }
                if (args.values.contains(word)) {
                    args.problem = word + " is given twice";
                    return args;
                }
                // Takes the next word unexamined, even one with a dash: "-o --json" stores
                // "--json" under "-o". Keys keep their dashes, so lookups must spell them too.
                args.values[word] = words[++i];
            } else {
                args.problem = "unknown option " + word;
                return args;
            }
        } else {
            args.positional.push_back(word);
        }
    }
    return args;
}

}  // namespace vellora::pack
