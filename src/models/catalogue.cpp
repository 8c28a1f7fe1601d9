/*
 * Converts catalogue entries and news items between JSON and their structs. Reading goes through
 * FieldReader, which ignores unknown keys and throws on a wrong type even for an optional field.
 * Writing goes through FieldWriter, so every key appears in the output, with null where the value
 * is absent.
 */
#include "models/catalogue.hpp"

#include "models/fields.hpp"

namespace vellora::models {

// Each lookup tries the camelCase key first and the alias only if that key is missing. A null
// under imageUrl therefore gives no image, even when image_url holds a string. Errors name the
// camelCase key even if the value came from the alias.
ServerProfile ServerProfile::from_json(const json& value) {
    FieldReader r(value, "ServerProfile");
    // The port is text: "25565" is accepted and the number 25565 throws. The player counts must be
    // whole numbers from 0 to 4294967295, so -1 fails the whole entry.
    return {
        .name = r.required<std::string>("name"),
        .server_name = r.optional<std::string>("serverName", "server_name"),
        .description = r.optional<std::string>("description"),
        .loader = r.optional<std::string>("loader"),
        .minecraft_version = r.optional<std::string>("minecraftVersion", "minecraft_version"),
        .version = r.optional<std::string>("version"),
        .image_url = r.optional<std::string>("imageUrl", "image_url"),
        .required_role_id = r.optional<std::int64_t>("requiredRoleId", "required_role_id"),
        .manifest_url = r.optional<std::string>("manifestUrl", "manifest_url"),
        .build_url = r.optional<std::string>("buildUrl", "build_url"),
        .online_host = r.optional<std::string>("onlineHost", "online_host"),
        .online_port = r.optional<std::string>("onlinePort", "online_port"),
        .online = r.optional<bool>("online"),
        .players_online = r.optional<std::uint32_t>("playersOnline", "players_online"),
        .players_max = r.optional<std::uint32_t>("playersMax", "players_max"),
    };
}

ordered_json ServerProfile::to_json() const {
    return FieldWriter()
        .add("name", name)
        .add("serverName", server_name)
        .add("description", description)
        .add("loader", loader)
        .add("minecraftVersion", minecraft_version)
        .add("version", version)
        .add("imageUrl", image_url)
        .add("requiredRoleId", required_role_id)
        .add("manifestUrl", manifest_url)
        .add("buildUrl", build_url)
        .add("onlineHost", online_host)
        .add("onlinePort", online_port)
        .add("online", online)
        .add("playersOnline", players_online)
        .add("playersMax", players_max)
        .done();
}

// No aliases are given here, so created_at is ignored as an unknown key and the date stays absent.
NewsItem NewsItem::from_json(const json& value) {
    FieldReader r(value, "NewsItem");
    // A single image that is not a string fails the whole item, since the array decoder throws
    // instead of skipping it.
    return {
        .id = r.required<std::int64_t>("id"),
        .title = r.required<std::string>("title"),
        .summary = r.optional<std::string>("summary"),
        .content = r.optional<std::string>("content"),
        .images = r.optional<std::vector<std::string>>("images"),
        .created_at = r.optional<std::string>("createdAt"),
    };
}

// An absent image list is written as null and an empty one as an empty array, so the two stay
// distinct when read back.
ordered_json NewsItem::to_json() const {
    return FieldWriter()
        .add("id", id)
        .add("title", title)
        .add("summary", summary)
        .add("content", content)
        .add("images", images)
        .add("createdAt", created_at)
        .done();
}

}  // namespace vellora::models
