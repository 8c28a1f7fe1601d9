/*
 * Lists the optional mods of a server profile together with the player's stored selection, and
 * stores a new selection. Both commands key the selection by the profile.
 */
#include "commands/mods/mods.hpp"
#include "services/optional_mods/optional_mods.hpp"

namespace vellora::commands::mods {

namespace service = services::optional_mods;

ordered_json get_optional_mods(Call& call) {
    auto profile = call.arg<models::ServerProfile>("profile");
    auto mods = service::filter_mods_for_profile(
        service::fetch_optional_mods(*call.state.client, call.state.endpoints, profile), profile);
    // Read after the fetch, so a fetch that throws fails the command without touching the
    // selection.
    models::OptionalModResponse response{.mods = std::move(mods), .selected = service::read_selection(profile)};
    return result(response);
}

ordered_json save_optional_mods(Call& call) {
    auto profile = call.arg<models::ServerProfile>("profile");
    auto selected = call.arg<std::vector<std::string>>("selected");
    service::write_selection(profile, selected);
    return nothing();
}

}  // namespace vellora::commands::mods
