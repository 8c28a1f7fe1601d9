/*
 * Holds the update check's result as a plain value with its JSON conversions. Equality compares
 * every field, and an empty optional equals only another empty one.
 */
#pragma once
// LauncherUpdateInfo: what the update check tells the UI.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.hpp"

namespace vellora::models {

struct LauncherUpdateInfo {
    std::string current_version;
    std::string version;
    std::optional<std::string> body;
    std::optional<std::int64_t> date_unix;
    std::string target;
    std::string download_url;
    bool mandatory = false;

    static LauncherUpdateInfo from_json(const json& value);
    ordered_json to_json() const;
    bool operator==(const LauncherUpdateInfo&) const = default;
};

}  // namespace vellora::models
