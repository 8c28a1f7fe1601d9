/*
 * Decides which parts of a version document apply to this machine and turns its argument templates
 * into a flat list of command-line strings. The evaluation path takes one spec at a time, checks
 * its rules against the platform and the feature table, and then fills in the placeholders of
 * whatever passed. Two further helpers adjust a finished list, one setting a flag's value in place
 * and the other dropping heap options. Everything works on the caller's data and keeps no state
 * between calls.
 */
#include "services/launcher_runtime/rules.hpp"

#include <sstream>

#include "core/strings.hpp"

namespace vellora::services::launcher_runtime {

namespace {

// Normalises a condition before comparison, so " Windows " in a rule equals "windows". When
// string_member finds no text the result is empty, which os_matches takes as no condition.
std::string rule_text(const json& object, const char* key) {
    const std::string* text = string_member(object, key);
    return text ? to_lower_ascii(trim(*text)) : std::string();
}

bool os_matches(const json& rule, const Platform& platform) {
    const json* os = member(rule, "os");
    if (!os || !os->is_object()) return true;
    const std::string name = rule_text(*os, "name");
    const std::string arch = rule_text(*os, "arch");
    if (!name.empty() && name != platform.os_name()) return false;
    if (!arch.empty() && arch != platform.arch_name()) return false;
    return true;
}

// Each demanded feature must equal the supplied one, in both directions: a rule with {"demo":
// false} fails when demo is supplied as true. Anything but a boolean counts as false on either
// side.
bool features_match(const json& rule, const json* features) {
    const json* demanded = member(rule, "features");
    if (!demanded || !demanded->is_object() || demanded->empty()) return true;
    for (const auto& [name, value] : demanded->items()) {
        const bool wants = value.is_boolean() && value.get<bool>();
        bool has = false;
        if (features && features->is_object()) {
            const json* supplied = member(*features, name.c_str());
            has = supplied && supplied->is_boolean() && supplied->get<bool>();
        }
        if (wants != has) return false;
    }
    return true;
}

}  // namespace

bool rules_allow(std::span<const json> rules, const json* features, const Platform& platform) {
    if (rules.empty()) return true;
    // With at least one rule the starting answer is no, and each matching rule overwrites it. For
    // [allow, disallow on linux], Linux goes true then false, while Windows stops at true because
    // the second rule is skipped.
    bool allowed = false;
    for (const json& rule : rules) {
        if (!rule.is_object()) continue;
        if (!os_matches(rule, platform) || !features_match(rule, features)) continue;
        const json* action = member(rule, "action");
        // A matching rule without a text action counts as allow; any text other than exactly
        // "allow" forbids.
        allowed = !action || !action->is_string() || action->get_ref<const std::string&>() == "allow";
    }
    return allowed;
}

std::span<const json> rules_of(const json& object) {
    const json* rules = member(object, "rules");
    if (!rules || !rules->is_array()) return {};
    const auto& array = rules->get_ref<const json::array_t&>();
    // The span points into the object's own array, so the object must outlive it and stay
    // unmodified meanwhile.
    return {array.data(), array.size()};
}

std::vector<std::string> evaluate_argument_spec(std::span<const json> specs, const Variables& variables,
                                                const json* features, const Platform& platform) {
    std::vector<std::string> out;
    for (const json& argument : specs) {
        if (argument.is_string()) {
            out.push_back(substitute_vars(argument.get<std::string>(), variables));
            continue;
        }
        if (!argument.is_object() || !rules_allow(rules_of(argument), features, platform)) continue;
        const json* value = member(argument, "value");
        if (!value) continue;
        if (value->is_string()) {
            out.push_back(substitute_vars(value->get<std::string>(), variables));
        } else if (value->is_array()) {
            for (const json& element : *value) {
                if (element.is_string()) out.push_back(substitute_vars(element.get<std::string>(), variables));
            }
        }
    }
    return out;
}

std::string substitute_vars(std::string text, const Variables& variables) {
    // Names are replaced in the map's sorted order, each over the previous result. A value
    // inserted for ${a} that itself contains ${b} is therefore expanded too, but not the other way
    // round.
    for (const auto& [name, value] : variables) text = replace_all(text, "${" + name + "}", value);
    return text;
}

void ensure_arg_pair(std::vector<std::string>& args, const std::string& flag, const std::string& value) {
    if (flag.empty() || value.empty()) return;
    // Only the first occurrence of the flag is changed. With ["--width"] and value "800" the flag
    // is last, so the value is appended after it; with ["--width", "640"] the 640 is overwritten.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != flag) continue;
        if (i + 1 < args.size()) {
            args[i + 1] = value;
        } else {
            args.push_back(value);
        }
        return;
    }
    args.push_back(flag);
    args.push_back(value);
}

std::vector<std::string> filtered_jvm_args(const std::vector<std::string>& args) {
    std::vector<std::string> out;
    for (const auto& arg : args) {
        if (arg.starts_with("-Xmx") || arg.starts_with("-Xms")) continue;
        out.push_back(arg);
    }
    return out;
}

}  // namespace vellora::services::launcher_runtime
