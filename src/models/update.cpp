/*
 * Converts the update check's result between JSON and LauncherUpdateInfo, with the same seven keys
 * in both directions. A key renamed in one function has to be renamed in the other, or written
 * records no longer read back whole.
 */
#include "models/update.hpp"

#include "models/fields.hpp"

namespace vellora::models {

LauncherUpdateInfo LauncherUpdateInfo::from_json(const json& value) {
    FieldReader r(value, "LauncherUpdateInfo");
    // Only body and dateUnix may be missing; mandatory has to be present even though the struct
    // initialises it to false.
    return {
        .current_version = r.required<std::string>("currentVersion"),
        .version = r.required<std::string>("version"),
        .body = r.optional<std::string>("body"),
        .date_unix = r.optional<std::int64_t>("dateUnix"),
        .target = r.required<std::string>("target"),
        .download_url = r.required<std::string>("downloadUrl"),
        .mandatory = r.required<bool>("mandatory"),
    };
}

ordered_json LauncherUpdateInfo::to_json() const {
    return FieldWriter()
        .add("currentVersion", current_version)
        .add("version", version)
        .add("body", body)
        .add("dateUnix", date_unix)
        .add("target", target)
        .add("downloadUrl", download_url)
        .add("mandatory", mandatory)
        .done();
}

}  // namespace vellora::models
