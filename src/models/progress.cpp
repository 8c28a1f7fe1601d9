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
    };
}

ordered_json DownloadProgress::to_json() const {
    return FieldWriter().add("stage", stage).add("percent", percent).add("detail", detail).add("speed", speed).done();
}

}  // namespace vellora::models
