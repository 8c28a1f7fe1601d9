#pragma once
// DownloadProgress: one progress record of a long-running operation.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.hpp"

namespace vellora::models {

struct DownloadProgress {
    std::string stage;
    std::uint8_t percent = 0;
    std::optional<std::string> detail;
    std::optional<std::string> speed;

    static DownloadProgress from_json(const json& value);
    ordered_json to_json() const;
    bool operator==(const DownloadProgress&) const = default;
};

}  // namespace vellora::models
