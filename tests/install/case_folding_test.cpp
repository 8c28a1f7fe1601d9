// Names in any language compare without regard to letter case: the servers an
// optional mod is meant for, and the players and categories of access rules.
// One table of pairs goes through both.
#include <gtest/gtest.h>

#include "core/strings.hpp"
#include "services/launcher_install/policy.hpp"
#include "services/optional_mods/optional_mods.hpp"

namespace vellora {
namespace {

struct FoldingPair {
    const char* listed;  // as the network lists it
    const char* actual;  // as the server or the player is named
    bool same;
};

const std::vector<FoldingPair> kPairs = {
    // ASCII: as it always was, trimming included.
    {"Survival", " SURVIVAL ", true},
    {"Survival", "survival2", false},
    // Russian.
    {"Выживание", "выживание", true},
    {"ВЫЖИВАНИЕ", " Выживание ", true},
    {"Ёлка", "ёлка", true},
    {"Ёлка", "елка", false},
    // Ukrainian.
    {"Їжак", "ЇЖАК", true},
    {"Ґрунт", "ґрунт", true},
    {"Євген", "ЄВГЕН", true},
    {"Іван", "іван", true},
    {"Іван", "Иван", false},  // Ukrainian І is not Russian И
    // German: ß, SS and capital ẞ fold alike.
    {"Straße", "STRASSE", true},
    {"STRAẞE", "strasse", true},
    {"Müller", "MÜLLER", true},
    {"Müller", "Muller", false},
    // Turkish, under default (not Turkish) folding: I/i pair as in English,
    // dotted İ is i with a combining dot, and dotless ı is its own letter.
    {"Istanbul", "istanbul", true},
    {"İstanbul", "i\xCC\x87stanbul", true},
    {"İstanbul", "istanbul", false},
    {"ılık", "ILIK", false},
    {"ılık", "ılık", true},
};

std::string describe(const FoldingPair& p) { return std::string(p.listed) + " / " + p.actual; }

TEST(CaseFolding, OptionalModsFollowTheServerName) {
    using services::optional_mods::filter_mods_for_profile;
    for (const auto& p : kPairs) {
        auto meant = models::OptionalMod::from_json(
            {{"id", "meant"}, {"title", ""}, {"files", json::array()}, {"profiles", json::array({p.listed})}});
        models::ServerProfile by_name{.name = p.actual};
        models::ServerProfile by_server{.name = "Lobby"};
        by_server.server_name = p.actual;
        EXPECT_EQ(filter_mods_for_profile({meant}, by_name).size(), p.same ? 1u : 0u) << describe(p);
        EXPECT_EQ(filter_mods_for_profile({meant}, by_server).size(), p.same ? 1u : 0u) << describe(p);

        // The stored choice picks the mod whatever the case of its id.
        auto chosen = models::OptionalMod::from_json({{"id", p.listed}, {"title", ""}, {"files", json::array()}});
        EXPECT_EQ(services::optional_mods::chosen_mods({chosen}, {p.actual}).size(), p.same ? 1u : 0u) << describe(p);
    }
}

TEST(CaseFolding, AccessRulesFollowPlayersAndCategories) {
    using services::launcher_install::entry_allowed_for_user;
    using services::launcher_install::user_context_from_profile;
    for (const auto& p : kPairs) {
        auto player = user_context_from_profile(models::UserProfile::from_json(
            {{"nickname", p.actual}, {"roleName", p.actual}, {"donateRoles", json::array({json{{"category", p.actual}}})}}));
        auto allowed = [&](const char* rule) {
            return entry_allowed_for_user(json{{rule, json::array({std::string(" ") + p.listed})}}, player);
        };
        EXPECT_EQ(allowed("denyUsers"), !p.same) << describe(p);
        EXPECT_EQ(allowed("allowUsers"), p.same) << describe(p);
        EXPECT_EQ(allowed("denyCategories"), !p.same) << describe(p);
        EXPECT_EQ(allowed("allowCategories"), p.same) << describe(p);
    }
}

TEST(CaseFolding, AsciiFoldsAsBeforeAndBrokenTextPassesThrough) {
    std::string ascii;
    for (int c = 1; c < 128; ++c) ascii.push_back(static_cast<char>(c));
    EXPECT_EQ(fold_case(ascii), to_lower_ascii(ascii));
    EXPECT_EQ(fold_case("\xFFX\xC3"), "\xFFx\xC3");
}

}  // namespace
}  // namespace vellora
