/*
 * Checks the two sets of rules that decide which files an install may have. The directory policy
 * is read leniently from the manifest, with defaults for what is missing, then compiled and asked
 * about paths. Access rules sit on single entries and are asked about a player context built from
 * the profile. Both rest on list readers that skip values of the wrong type instead of failing.
 */
#include <gtest/gtest.h>

#include "services/launcher_install/policy.hpp"

namespace vellora::services::launcher_install {
namespace {

// Passes clean-up off and no managed folders as defaults, so that the payload alone decides the
// outcome.
CompiledManifestPolicy compiled(const json& payload) {
    return compile_manifest_policy(parse_directory_policy(payload, false, {}));
}

TEST(DirectoryPolicy, ReadsKeysAliasesAndDefaults) {
    // The blank and the number drop out of the whitelist, and the single string "*.txt" becomes a
    // list of one. The root comes from "scope", trimmed, as the policy names none.
    json payload = json::parse(R"({
        "scope": " game ",
        "directory_policy": {"whiteList": ["mods/**", " ", 3], "blacklist": "*.txt",
                             "preserve": ["saves/**"], "managedPaths": ["mods", "config"], "cleanup": true}})");
    auto p = parse_directory_policy(payload, false, {});
    EXPECT_EQ(p.root, "game");
    EXPECT_EQ(p.whitelist, (std::vector<std::string>{"mods/**"}));
    EXPECT_EQ(p.blacklist, (std::vector<std::string>{"*.txt"}));
    EXPECT_EQ(p.preserve, (std::vector<std::string>{"saves/**"}));
    EXPECT_EQ(p.managed, (std::vector<std::string>{"mods", "config"}));
    EXPECT_TRUE(p.cleanup);

    // The first present key wins even when unusable; defaults fill the rest.
    auto q = parse_directory_policy(
        json::parse(R"({"directory_policy": {"root": "  ", "whitelist": 5, "whiteList": ["a/**"], "managed": [],
                        "cleanup": "yes"}})"),
        true, {"mods"});
    // A blank root counts as no root, not as an empty folder name.
    EXPECT_FALSE(q.root.has_value());
    // The number under "whitelist" yields an empty list and still hides the usable "whiteList".
    EXPECT_TRUE(q.whitelist.empty());
    // An empty list does not mean "manage nothing": it falls back to the default folders.
    EXPECT_EQ(q.managed, (std::vector<std::string>{"mods"}));
    // "yes" is a string, not a boolean, so the default of true stands.
    EXPECT_TRUE(q.cleanup);

    // Without a policy object, only "scope" counts.
    auto r = parse_directory_policy(json::parse(R"({"directory_policy": [1], "scope": "x", "whitelist": ["a"]})"),
                                    false, {});
    EXPECT_EQ(r.root, "x");
    EXPECT_TRUE(r.whitelist.empty());
}

TEST(DirectoryPolicy, PathFilterAppliesBlacklistThenWhitelist) {
    struct Case {
        const char* policy;
        const char* path;
        bool allowed;
    };
    // A pattern without a slash also reaches files in subfolders: "*.txt" blocks
    // "docs/readme.txt". Case matters, so "*.JAR" leaves "mods/a.jar" alone. Being on the
    // whitelist does not rescue a blacklisted file, and with neither list everything passes.
    const std::vector<Case> cases = {
        {R"({"whitelist": ["mods/**"]})", "mods/a.jar", true},
        {R"({"whitelist": ["mods/**"]})", "mods/x/b.jar", true},
        {R"({"whitelist": ["mods/**"]})", "config/c.cfg", false},
        {R"({"blacklist": ["*.txt"]})", "readme.txt", false},
        {R"({"blacklist": ["*.txt"]})", "docs/readme.txt", false},
        {R"({"blacklist": ["*.JAR"]})", "mods/a.jar", true},
        {R"({"whitelist": ["mods/**"], "blacklist": ["mods/bad.jar"]})", "mods/bad.jar", false},
        {R"({})", "anything", true},
    };
    for (const auto& c : cases) {
        json payload = {{"directory_policy", json::parse(c.policy)}};
        EXPECT_EQ(path_allowed_by_policy(c.path, compiled(payload)), c.allowed) << c.policy << " " << c.path;
    }
}

TEST(ValueLists, AcceptOnlyTheirTypes) {
    json s = " a ", blank = "  ", arr = json::parse(R"([" x ", "", 2, "y"])"), num = 7, neg = -3,
         ints = json::parse(R"([1, 2.5, "3", -4])"), frac = 2.5;
    // The readers take a pointer so that an absent key can be passed as null, which gives an empty
    // list. A single value acts as a list of one. Elements of the wrong type are skipped, not
    // converted: 2.5 and the string "3" are missing from the integers.
    EXPECT_EQ(value_string_list(&s), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(value_string_list(&blank).empty());
    EXPECT_EQ(value_string_list(&arr), (std::vector<std::string>{"x", "y"}));
    EXPECT_TRUE(value_string_list(&num).empty());
    EXPECT_TRUE(value_string_list(nullptr).empty());
    EXPECT_EQ(value_i64_list(&num), (std::vector<std::int64_t>{7}));
    EXPECT_EQ(value_i64_list(&neg), (std::vector<std::int64_t>{-3}));
    EXPECT_EQ(value_i64_list(&ints), (std::vector<std::int64_t>{1, -4}));
    EXPECT_TRUE(value_i64_list(&frac).empty());
}

models::UserProfile player(const char* text) { return models::UserProfile::from_json(json::parse(text)); }

TEST(AccessRules, FollowTheRuleTable) {
    struct Case {
        const char* entry;
        const char* player;
        bool allowed;
    };
    // A role counts whether it is the player's main role or one of the donate roles, and elements
    // there that are not objects are ignored. requiredRoleId joins the allowed roles instead of
    // adding a condition: role 2 passes with [1, 2] although 7 is required. Once an allow list
    // exists, a player who matches nothing in it is refused, even one without a name. Names and
    // categories ignore case and outer blanks; a category may match the role name, a donate role's
    // category or its title.
    const std::vector<Case> cases = {
        {R"({"requiredRoleId": 7})", R"({"roleId": 7})", true},
        {R"({"requiredRoleId": 7})", R"({"roleId": 3, "donateRoles": [{"role_id": 7}]})", true},
        {R"({"requiredRoleId": 7})", R"({"donateRoles": [{"roleId": 7}, "junk"]})", true},
        {R"({"requiredRoleId": 7})", R"({})", false},
        {R"({"allow_role_ids": [1, 2], "requiredRoleId": 7})", R"({"roleId": 2})", true},
        {R"({"denyRoleIds": [3]})", R"({"roleId": 3})", false},
        {R"({"allowUsers": [" Steve "]})", R"({"nickname": "steve"})", true},
        {R"({"allowUsers": ["Steve"]})", R"({"nickname": "alex"})", false},
        {R"({"allowUsers": ["Steve"]})", R"({})", false},
        {R"({"allowUsers": ["ABC-1"]})", R"({"uuid": " abc-1 "})", true},
        {R"({"denyUsers": ["alex"]})", R"({"nickname": "Alex"})", false},
        {R"({"allowCategories": ["vip"]})", R"({"roleName": "VIP"})", true},
        {R"({"allowCategories": ["gold"]})", R"({"donateRoles": [{"category": " Gold "}]})", true},
        {R"({"allowCategories": ["gold"]})", R"({"donateRoles": [{"roleTitle": "gold"}]})", true},
        {R"({"allowCategories": ["gold"]})", R"({"roleName": "vip"})", false},
        {R"({"denyCategories": ["vip"]})", R"({"roleName": "vip"})", false},
        // camelCase wins over snake_case.
        {R"({"denyUsers": [], "deny_users": ["alex"]})", R"({"nickname": "alex"})", true},
        // A "rules" object hides rule keys on the entry itself.
        {R"({"rules": {"allowUsers": ["alex"]}, "denyUsers": ["alex"]})", R"({"nickname": "alex"})", true},
        {R"({"rules": {"denyUsers": ["alex"]}})", R"({"nickname": "alex"})", false},
    };
    for (const auto& c : cases) {
        auto ctx = user_context_from_profile(player(c.player));
        EXPECT_EQ(entry_allowed_for_user(json::parse(c.entry), ctx), c.allowed) << c.entry << " / " << c.player;
    }
}

TEST(AccessRules, WithoutAPlayerEveryEntryPasses) {
    EXPECT_FALSE(user_context_from_profile(std::nullopt).has_value());
    // Without a context the rules are not consulted at all, so even a required role does not hold
    // the entry back.
    EXPECT_TRUE(entry_allowed_for_user(json::parse(R"({"denyUsers": ["x"], "requiredRoleId": 1})"), std::nullopt));
}

}  // namespace
}  // namespace vellora::services::launcher_install
