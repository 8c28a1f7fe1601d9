#pragma once
// The last catalogue that loaded, kept in the application directory so that
// a signed-in player still sees the servers while the catalogue endpoint is
// down. The game-server status is not kept: it would be a stale claim.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/json.hpp"
#include "models/catalogue.hpp"

namespace vellora::services::api {

inline constexpr const char* kCatalogueCacheFile = "catalogue-cache.json";

struct CachedCatalogue {
    std::vector<models::ServerProfile> assemblies;
    std::int64_t saved_at_unix = 0;

    // {"assemblies": [...], "savedAtUnix": N, "offline": true}
    ordered_json to_json() const;
};

// Writes the entries (status fields dropped) atomically; a failure is only
// logged, the catalogue itself has loaded.
void save_catalogue_cache(const std::vector<models::ServerProfile>& assemblies, std::int64_t now_unix);

// The kept catalogue; nullopt when there is none or it cannot be read
// (a damaged file is logged and treated as missing).
std::optional<CachedCatalogue> load_catalogue_cache();

}  // namespace vellora::services::api
