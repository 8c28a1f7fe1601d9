/*
 * Converts one progress record between JSON and DownloadProgress; stage and percent are required
 * on reading, the other six fields may be absent.
 */
#include "models/progress.hpp"

#include "models/fields.hpp"

namespace vellora::models {

DownloadProgress DownloadProgress::from_json(const json& value) {
    FieldReader r(value, "DownloadProgress");
    return {
        .stage = r.required<std::string>("stage"),
        .percent = r.required<std::uint8_t>("percent"),
        .detail = r.optional<std::string>("detail"),
        .speed = r.optional<std::string>("speed"),
        .bytes_done = r.optional<std::uint64_t>("bytesDone"),
        .bytes_total = r.optional<std::uint64_t>("bytesTotal"),
        .step = r.optional<std::string>("step"),
        .bytes_per_second = r.optional<std::uint64_t>("bytesPerSecond"),
    };
}

ordered_json DownloadProgress::to_json() const {
    auto out = FieldWriter().add("stage", stage).add("percent", percent).add("detail", detail).add("speed", speed).done();
    // These four are set by hand, so an empty optional leaves no key in the output at all, while
    // detail and speed go through add() whatever they hold.
    if (bytes_done) out["bytesDone"] = *bytes_done;
    if (bytes_total) out["bytesTotal"] = *bytes_total;
    if (step) out["step"] = *step;
    if (bytes_per_second) out["bytesPerSecond"] = *bytes_per_second;
    return out;
}

}  // namespace vellora::models
