/*
 * Converts the optional-mod records between JSON and their structs. The response nests mods, which
 * nest files, and an error at the bottom is wrapped once per level, so its chain leads from mods
 * through files to the field.
 */
#include "models/mods.hpp"

#include "models/fields.hpp"

namespace vellora::models {

OptionalModFile OptionalModFile::from_json(const json& value) {
    FieldReader r(value, "OptionalModFile");
    // A size must be a whole number of zero or more; -1 or 1.5 throws, and 0 stays distinct from
    // an absent size.
    return {
        .path = r.optional<std::string>("path"),
        .url = r.required<std::string>("url"),
        .sha256 = r.optional<std::string>("sha256"),
        .size = r.optional<std::uint64_t>("size"),
    };
}

ordered_json OptionalModFile::to_json() const {
    return FieldWriter().add("path", path).add("url", url).add("sha256", sha256).add("size", size).done();
}

OptionalMod OptionalMod::from_json(const json& value) {
    FieldReader r(value, "OptionalMod");
    // The files key is required, though an empty array satisfies it.
    return {
        .id = r.required<std::string>("id"),
        .title = r.required<std::string>("title"),
        .description = r.optional<std::string>("description"),
        .category = r.optional<std::string>("category"),
        .image_url = r.optional<std::string>("imageUrl"),
        .profiles = r.optional<std::vector<std::string>>("profiles"),
        .files = r.required<std::vector<OptionalModFile>>("files"),
    };
}

ordered_json OptionalMod::to_json() const {
    return FieldWriter()
        .add("id", id)
        .add("title", title)
        .add("description", description)
        .add("category", category)
        .add("imageUrl", image_url)
        .add("profiles", profiles)
        .add("files", files)
        .done();
}

OptionalModResponse OptionalModResponse::from_json(const json& value) {
    FieldReader r(value, "OptionalModResponse");
    // The selected entries are not matched against the ids in mods, so an entry may name a mod
    // that is not in the list.
    return {
        .mods = r.required<std::vector<OptionalMod>>("mods"),
        .selected = r.required<std::vector<std::string>>("selected"),
    };
}

ordered_json OptionalModResponse::to_json() const {
    return FieldWriter().add("mods", mods).add("selected", selected).done();
}

}  // namespace vellora::models
