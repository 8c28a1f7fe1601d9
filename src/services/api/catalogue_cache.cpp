/*
 * Keeps a copy of the server list on disk and reads it back. Saving strips the live status from a
 * copy of the entries and writes it as JSON; loading decodes the same "assemblies" and
 * "savedAtUnix" keys, so to_json and the loader must change together. Exceptions on either side
 * end in a debug log line, not in the caller.
 */
#include "services/api/catalogue_cache.hpp"

#include "core/error.hpp"
#include "models/fields.hpp"
#include "storage/log.hpp"
#include "storage/storage.hpp"

namespace vellora::services::api {

ordered_json CachedCatalogue::to_json() const {
    ordered_json out = ordered_json::object();
    out["assemblies"] = models::FieldCodec<std::vector<models::ServerProfile>>::encode(assemblies);
    out["savedAtUnix"] = saved_at_unix;
    out["offline"] = true;
    return out;
}

void save_catalogue_cache(const std::vector<models::ServerProfile>& assemblies, std::int64_t now_unix) {
    CachedCatalogue cache{.assemblies = assemblies, .saved_at_unix = now_unix};
    for (auto& entry : cache.assemblies) {
        entry.online.reset();
        entry.players_online.reset();
        entry.players_max.reset();
    }
    try {
        storage::write_json_value(kCatalogueCacheFile, cache.to_json());
    } catch (const std::exception& e) {
        log_debugf("catalogue cache not written: {}", chain_text(e));
    }
}

std::optional<CachedCatalogue> load_catalogue_cache() {
    try {
        auto value = storage::read_json_value(kCatalogueCacheFile);
        // A value that is simply absent returns here without a log line; the throws below land in
        // this function's own catch and are logged.
        if (!value) return std::nullopt;
        const json* list = member(*value, "assemblies");
        const json* saved = member(*value, "savedAtUnix");
        if (!list || !list->is_array()) throw Error(ErrorKind::manifest_invalid, "assemblies list is missing");
        auto entries = models::FieldCodec<std::vector<models::ServerProfile>>::decode(*list);
        if (!entries) throw Error(ErrorKind::manifest_invalid, "assemblies list is invalid");
        CachedCatalogue cache{.assemblies = std::move(*entries), .saved_at_unix = 0};
        // The timestamp is optional: if it is missing or not an integer it stays 0 and the list is
        // still returned.
        if (saved && saved->is_number_integer()) cache.saved_at_unix = saved->get<std::int64_t>();
        return cache;
    } catch (const std::exception& e) {
        log_debugf("catalogue cache not read: {}", chain_text(e));
        return std::nullopt;
    }
}

}  // namespace vellora::services::api
