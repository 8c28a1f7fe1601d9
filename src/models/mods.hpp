/*
 * Plain value types that nest: a response holds mods, and a mod holds its files. Their from_json
 * functions name the members in declaration order, which must stay in step with this header.
 */
#pragma once
// Optional-mod records: the catalogue of optional mods and the player's choice.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace vellora::models {

struct OptionalModFile {
    std::optional<std::string> path;
    std::string url;
    std::optional<std::string> sha256;
    // Empty means the size was not given, which differs from 0.
    std::optional<std::uint64_t> size;

    static OptionalModFile from_json(const json& value);
    ordered_json to_json() const;
    bool operator==(const OptionalModFile&) const = default;
};

struct OptionalMod {
    std::string id;
    std::string title;
    std::optional<std::string> description;
    std::optional<std::string> category;
    std::optional<std::string> image_url;
    // A missing list and an empty one are different values and compare unequal.
    std::optional<std::vector<std::string>> profiles;
    std::vector<OptionalModFile> files;

    static OptionalMod from_json(const json& value);
    ordered_json to_json() const;
    bool operator==(const OptionalMod&) const = default;
};

struct OptionalModResponse {
    std::vector<OptionalMod> mods;
    std::vector<std::string> selected;

    static OptionalModResponse from_json(const json& value);
    ordered_json to_json() const;
};

}  // namespace vellora::models
