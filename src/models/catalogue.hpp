#pragma once
// Catalogue records: the assemblies (servers) and the news items.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace vellora::models {

// One catalogue entry ("assembly"). On input each snake_case alias is accepted
// for its camelCase key; output always uses the camelCase key.
struct ServerProfile {
    std::string name;
    std::optional<std::string> server_name;
    std::optional<std::string> description;
    std::optional<std::string> loader;
    std::optional<std::string> minecraft_version;
    std::optional<std::string> version;
    std::optional<std::string> image_url;
    std::optional<std::int64_t> required_role_id;
    std::optional<std::string> manifest_url;
    std::optional<std::string> build_url;
    std::optional<std::string> online_host;
    std::optional<std::string> online_port;
    std::optional<bool> online;
    std::optional<std::uint32_t> players_online;
    std::optional<std::uint32_t> players_max;

    static ServerProfile from_json(const json& value);
    ordered_json to_json() const;
    bool operator==(const ServerProfile&) const = default;
};

struct NewsItem {
    std::int64_t id = 0;
    std::string title;
    std::optional<std::string> summary;
    std::optional<std::string> content;
    std::optional<std::vector<std::string>> images;
    std::optional<std::string> created_at;

    static NewsItem from_json(const json& value);
    ordered_json to_json() const;
    bool operator==(const NewsItem&) const = default;
};

}  // namespace vellora::models
