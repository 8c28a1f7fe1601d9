/*
 * Fetches the optional mods offered for a server profile, narrows them to that profile and
 * remembers which ones the player picked. The catalogue comes over HTTP and its failures are
 * thrown with context, whereas an unreadable stored choice simply counts as no choice. Selections
 * are stored as a JSON list of ids in a file whose name derives from the profile, so reading,
 * writing and deleting must all build that name the same way. Turning stored ids back into mods is
 * a separate step over an already fetched list.
 */
#include "services/optional_mods/optional_mods.hpp"

#include <algorithm>
#include <set>

#include "core/distinct_name.hpp"
#include "core/error.hpp"
#include "core/strings.hpp"
#include "storage/storage.hpp"

namespace vellora::services::optional_mods {
namespace {

// A mod may name the entry by either its name or its server name, so both are kept as candidates
// in the folded form used for comparison.
std::vector<std::string> match_keys(const models::ServerProfile& profile) {
    std::vector<std::string> keys{fold_case(trim(profile.name))};
    if (profile.server_name) keys.push_back(fold_case(trim(*profile.server_name)));
    return keys;
}

}  // namespace

std::string server_key(const models::ServerProfile& profile) {
    const std::string& source = profile.server_name ? *profile.server_name : profile.name;
    return to_lower_ascii(trim(source));
}

std::string selection_file_name(const models::ServerProfile& profile) {
    std::string key = server_key(profile);
    std::string out;
    for (char c : key) {
        // The cast keeps bytes above 127 from becoming negative where char is signed, which would
        // upset the range tests below.
        auto u = static_cast<unsigned char>(c);
        bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
        // One "_" per character: UTF-8 continuation bytes add nothing.
        if (keep) {
            // For the key "my server-1" the result is "my_server_1". In UTF-8 "Лето" has eight
            // bytes, but only its four lead bytes yield an underscore, giving "____".
            out.push_back(c);
        } else if ((u & 0xc0) != 0x80) {
            out.push_back('_');
        }
    }
    // The unreduced key is passed along because different keys can shrink to the same text.
    return "optional_mods_" + distinct_name(out, key) + ".json";
}

std::vector<models::OptionalMod> fetch_optional_mods(const http::Client& client,
                                                     const config::EndpointConfig& endpoints,
                                                     const models::ServerProfile& profile) {
    std::string base = trim(endpoints.optional_mods_url);
    if (base.empty()) return {};
    // The address is checked before the query is added, so a configuration mistake is reported as
    // such and not as a failed request.
    if (!http::parse_url(base)) {
        throw Error(fmt::format("invalid optional mods url: {}", base)).caused_by("not an absolute URL");
    }
    std::vector<std::pair<std::string, std::string>> params{{"profile", profile.name}};
    // A blank server name is left out of the query instead of being sent as an empty parameter.
    if (profile.server_name && !is_blank(*profile.server_name)) params.emplace_back("server", *profile.server_name);
    std::string url = http::append_query(base, params);

    http::Response response;
    try {
        response = client.send(http::Request::get(url).accept_json());
    } catch (const std::exception& e) {
        throw Error(fmt::format("optional mods request failed for {}", url), e);
    }
    // The status is checked before parsing, so an error page is reported by its status and not as
    // broken JSON.
    if (!response.success()) fail(ErrorKind::http_status, "optional mods request failed with status {}", response.status_text());
    json body;
    try {
        body = parse_json(response.body);
    } catch (const std::exception& e) {
        throw Error("optional mods json parse failed", e);
    }
    // Two shapes are accepted: a bare array, or an object holding the array under "items". An
    // object without that member is kept as the list itself and rejected by the array check that
    // follows.
    const json* items = body.is_object() ? member(body, "items") : nullptr;
    const json& list = items ? *items : body;
    if (!list.is_array()) throw Error(ErrorKind::manifest_invalid, "optional mods payload invalid");
    std::vector<models::OptionalMod> mods;
    mods.reserve(list.size());
    // One entry that cannot be converted rejects the whole catalogue; no partial list is returned.
    try {
        for (const auto& item : list) mods.push_back(models::OptionalMod::from_json(item));
    } catch (const std::exception& e) {
        throw Error("optional mods payload invalid", e);
    }
    return mods;
}

std::vector<models::OptionalMod> filter_mods_for_profile(const std::vector<models::OptionalMod>& mods,
                                                         const models::ServerProfile& profile) {
    auto keys = match_keys(profile);
    std::vector<models::OptionalMod> kept;
    for (const auto& mod : mods) {
        // A missing list and an empty one both mean the mod is offered to everyone. Otherwise one
        // matching name is enough, so " Survival " in the list fits a profile called "survival".
        bool keep = !mod.profiles || mod.profiles->empty() ||
                    std::any_of(mod.profiles->begin(), mod.profiles->end(), [&](const std::string& p) {
                        return std::find(keys.begin(), keys.end(), fold_case(trim(p))) != keys.end();
                    });
        if (keep) kept.push_back(mod);
    }
    return kept;
}

// A single entry that is not text discards the entire selection, not just that entry. The catch
// covers storage and parsing failures as well, so callers need no handling of their own.
std::vector<std::string> read_selection(const models::ServerProfile& profile) {
    try {
        auto value = storage::read_json_value(selection_file_name(profile));
        if (!value || !value->is_array()) return {};
        std::vector<std::string> ids;
        for (const auto& id : *value) {
            if (!id.is_string()) return {};
            ids.push_back(id.get<std::string>());
        }
        return ids;
    } catch (...) {
        return {};
    }
}

// Replaces the whole stored list, so callers pass the complete selection and not just a change.
// Ids are written as given; chosen_mods trims and folds them when they are used.
void write_selection(const models::ServerProfile& profile, const std::vector<std::string>& ids) {
    with_context("failed to save optional mods selection", [&] {
        ordered_json list = ordered_json::array();
        for (const auto& id : ids) list.push_back(id);
        storage::write_json_value(selection_file_name(profile), list);
    });
}

void delete_selection(const models::ServerProfile& profile) {
    with_context("failed to delete optional mods selection",
                 [&] { storage::delete_file(selection_file_name(profile)); });
}

std::pair<std::vector<models::OptionalMod>, std::vector<std::string>> fetch_optional_mods_with_selection(
    const http::Client& client, const config::EndpointConfig& endpoints, const models::ServerProfile& profile) {
    // The selection is returned as stored and is not compared with the fetched mods, so it may
    // hold ids that are no longer offered. A failed fetch throws before the selection is read.
    auto mods = filter_mods_for_profile(fetch_optional_mods(client, endpoints, profile), profile);
    return {std::move(mods), read_selection(profile)};
}

// Ids without a matching mod have no effect, and repeated ids collapse in the set. With mods [A,
// B, C] and the selection ["c", " a ", "c"] the result is [A, C]. An empty selection gives an
// empty list, not the full catalogue.
std::vector<models::OptionalMod> chosen_mods(const std::vector<models::OptionalMod>& mods,
                                             const std::vector<std::string>& selection) {
    std::set<std::string> wanted;
    for (const auto& id : selection) {
        std::string key = fold_case(trim(id));
        if (!key.empty()) wanted.insert(std::move(key));
    }
    std::vector<models::OptionalMod> out;
    if (wanted.empty()) return out;
    for (const auto& mod : mods) {
        if (wanted.contains(fold_case(mod.id))) out.push_back(mod);
    }
    return out;
}

}  // namespace vellora::services::optional_mods
