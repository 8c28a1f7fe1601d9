/*
 * Fetches the catalogue of assemblies and keeps a copy that the UI can load later. The copy is
 * saved after a successful fetch only, so a fetch that throws leaves the earlier one in place.
 */
#include <chrono>

#include "commands/news/news.hpp"
#include "services/api/catalogue.hpp"
#include "services/api/catalogue_cache.hpp"

namespace vellora::commands::news {

ordered_json fetch_assemblies(Call& call) {
    auto assemblies = services::api::fetch_assemblies(call.state);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    services::api::save_catalogue_cache(assemblies, std::chrono::duration_cast<std::chrono::seconds>(now).count());
    return result(assemblies);
}

ordered_json load_cached_assemblies(Call&) {
    auto cache = services::api::load_catalogue_cache();
    return cache ? cache->to_json() : nothing();
}

}  // namespace vellora::commands::news
