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
    // Bytes of the current download phase: done so far and in all. Written
    // only when known, so records without them read exactly as before.
    std::optional<std::uint64_t> bytes_done;
    std::optional<std::uint64_t> bytes_total;
    // What the player waits for, as a stable code the UI words in the
    // player's language ("files", "java"); the detail is for the log.
    std::optional<std::string> step;
    // How fast the current download moves, over all its transfers at once.
    std::optional<std::uint64_t> bytes_per_second;

    static DownloadProgress from_json(const json& value);
    ordered_json to_json() const;
    bool operator==(const DownloadProgress&) const = default;
};

}  // namespace vellora::models
