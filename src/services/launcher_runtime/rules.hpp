#pragma once
// Version rules and argument templates: pure computation over the version
// document's JSON and text, no disk or network.
#include <map>
#include <span>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/platform.hpp"

namespace vellora::services::launcher_runtime {

using Variables = std::map<std::string, std::string>;

// An empty list allows; otherwise the last matching rule decides and no
// match forbids. `os` conditions compare with the platform's rule names
// ("windows"/"linux", "x86_64"/...); a feature missing from `features`
// counts as false.
bool rules_allow(std::span<const json> rules, const json* features, const Platform& platform);
// The `rules` member of an object as a list; absent or not an array: empty.
std::span<const json> rules_of(const json& object);

// Expands string specs and the values of object specs whose rules allow.
std::vector<std::string> evaluate_argument_spec(std::span<const json> specs, const Variables& variables,
                                                const json* features, const Platform& platform);

// Replaces every ${name} of the table; unknown placeholders stay.
std::string substitute_vars(std::string text, const Variables& variables);

// Sets the value following `flag`, appending the flag when it is missing.
// Does nothing when either text is empty.
void ensure_arg_pair(std::vector<std::string>& args, const std::string& flag, const std::string& value);

// Drops -Xmx* and -Xms* (the heap comes from the settings).
std::vector<std::string> filtered_jvm_args(const std::vector<std::string>& args);

}  // namespace vellora::services::launcher_runtime
