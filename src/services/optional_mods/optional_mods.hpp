#pragma once
// Optional mods: the catalogue the network API offers for one server, and the
// player's choice, kept per server in "optional_mods_<key>.json" of the
// application directory.
#include <string>
#include <utility>
#include <vector>

#include "config/endpoints.hpp"
#include "models/catalogue.hpp"
#include "models/mods.hpp"
#include "services/http/client.hpp"

namespace vellora::services::optional_mods {

// `serverName` when present, else `name`; trimmed and ASCII lower-cased. It
// names the selection file only, so it keeps the ASCII rule: folding it would
// move selections stored under names such as "Straße" to another file.
std::string server_key(const models::ServerProfile& profile);
// "optional_mods_" + key with every character but an ASCII letter or digit as
// "_", + ".json"; a key beyond ASCII adds "-" and six hexadecimal digits of its
// hash before ".json", so that "Лето" and "Зима" keep their own choices.
std::string selection_file_name(const models::ServerProfile& profile);

// GET OPTIONAL_MODS_URL?profile=<name>[&server=<serverName>]; an empty
// configured address gives an empty list without a request.
std::vector<models::OptionalMod> fetch_optional_mods(const http::Client& client,
                                                     const config::EndpointConfig& endpoints,
                                                     const models::ServerProfile& profile);

// Keeps (in order) the mods without `profiles` and those naming the entry
// (trimmed, compared case-folded with fold_case).
std::vector<models::OptionalMod> filter_mods_for_profile(const std::vector<models::OptionalMod>& mods,
                                                         const models::ServerProfile& profile);

// Never fails: anything but a readable list of strings is an empty selection.
std::vector<std::string> read_selection(const models::ServerProfile& profile);
void write_selection(const models::ServerProfile& profile, const std::vector<std::string>& ids);
void delete_selection(const models::ServerProfile& profile);

std::pair<std::vector<models::OptionalMod>, std::vector<std::string>> fetch_optional_mods_with_selection(
    const http::Client& client, const config::EndpointConfig& endpoints, const models::ServerProfile& profile);

// The mods (catalogue order) whose case-folded id is among the stored ids,
// each trimmed and case-folded; blank ids are ignored.
std::vector<models::OptionalMod> chosen_mods(const std::vector<models::OptionalMod>& mods,
                                             const std::vector<std::string>& selection);

}  // namespace vellora::services::optional_mods
