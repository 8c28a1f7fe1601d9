/*
 * Decides which manifest files a player gets, from the manifest's directory policy and the access
 * rules of each entry. Loosely shaped JSON is first read into plain lists, with unusable values
 * dropped; the policy's patterns are then compiled into glob sets, and the player's profile is
 * reduced to names, role ids and labels. Planning asks path_allowed_by_policy and later
 * entry_allowed_for_user. Both sides of a comparison must be normalised alike, slashes for paths
 * and trimming with case folding for names, or rules would silently stop matching.
 */
#include "services/launcher_install/policy.hpp"

#include <algorithm>

#include "core/error.hpp"
#include "core/strings.hpp"
#include "models/fields.hpp"

namespace vellora::services::launcher_install {
namespace {

// The first present key wins, even when its value is unusable.
const json* first_present(const json* object, const char* key, const char* alternative = nullptr) {
    // A missing or non-object parent gives null, so callers can pass an absent policy straight in.
    if (!object || !object->is_object()) return nullptr;
    // A "whitelist" of 5 therefore hides a valid "whiteList", and the list reads as empty.
    if (const json* v = member(*object, key)) return v;
    return alternative ? member(*object, alternative) : nullptr;
}

std::optional<std::string> nonblank_string(const json* value) {
    if (!value || !value->is_string()) return std::nullopt;
    std::string text = trim(value->get<std::string>());
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<std::int64_t> integer_value(const json& v) { return models::FieldCodec<std::int64_t>::decode(v); }

std::vector<std::string> folded(std::vector<std::string> names) {
    for (auto& n : names) n = fold_case(trim(n));
    return names;
}

std::string fold_trim(const std::string& s) { return fold_case(trim(s)); }

}  // namespace

// uuid and nickname share one list, so a rule may name a player by either. They are folded but not
// trimmed here; user_context_from_profile has already trimmed them.
std::vector<std::string> InstallUserContext::identities() const {
    std::vector<std::string> out;
    if (uuid) out.push_back(fold_case(*uuid));
    if (nickname) out.push_back(fold_case(*nickname));
    return out;
}

// A lone string counts as a list of one. In an array, blank and non-string elements are dropped
// and the rest keep their order.
std::vector<std::string> value_string_list(const json* value) {
    std::vector<std::string> out;
    if (!value) return out;
    if (value->is_string()) {
        std::string text = trim(value->get<std::string>());
        if (!text.empty()) out.push_back(std::move(text));
    } else if (value->is_array()) {
        for (const auto& element : *value) {
            if (!element.is_string()) continue;
            std::string text = trim(element.get<std::string>());
            if (!text.empty()) out.push_back(std::move(text));
        }
    }
    return out;
}

// The value is tried as a single number before it is treated as an array, so 5 and [5] read the
// same.
std::vector<std::int64_t> value_i64_list(const json* value) {
    std::vector<std::int64_t> out;
    if (!value) return out;
    if (auto n = integer_value(*value)) {
        out.push_back(*n);
    } else if (value->is_array()) {
        for (const auto& element : *value) {
            if (auto n = integer_value(element)) out.push_back(*n);
        }
    }
    return out;
}

// Used for patterns and paths alike, so a pattern written with backslashes still matches.
std::string normalize_match_path(const std::string& text) { return replace_all(trim(text), "\\", "/"); }

// A value of the wrong type reads as absent. Without a usable policy object the defaults apply,
// while the root can still come from "scope" on the payload itself.
ManifestDirectoryPolicy parse_directory_policy(const json& payload, bool default_cleanup,
                                               const std::vector<std::string>& default_managed) {
    const json* policy = payload.is_object() ? member(payload, "directory_policy") : nullptr;
    if (policy && !policy->is_object()) policy = nullptr;
    ManifestDirectoryPolicy out;
    out.root = nonblank_string(first_present(policy, "root"));
    if (!out.root) out.root = nonblank_string(first_present(&payload, "scope"));
    out.whitelist = value_string_list(first_present(policy, "whitelist", "whiteList"));
    out.blacklist = value_string_list(first_present(policy, "blacklist", "blackList"));
    out.preserve = value_string_list(first_present(policy, "preserve"));
    out.managed = value_string_list(first_present(policy, "managed", "managedPaths"));
    // An explicit empty list cannot switch the defaults off; it is replaced by them too.
    if (out.managed.empty()) out.managed = default_managed;
    const json* cleanup = first_present(policy, "cleanup");
    // Only a real boolean counts, so the string "false" falls back to the default.
    out.cleanup = cleanup && cleanup->is_boolean() ? cleanup->get<bool>() : default_cleanup;
    return out;
}

std::optional<GlobSet> compile_globset(const std::vector<std::string>& patterns) {
    GlobSet set;
    for (const auto& raw : patterns) {
        std::string pattern = normalize_match_path(raw);
        if (pattern.empty()) continue;
        try {
            set.add(pattern);
        } catch (const std::exception& e) {
            throw Error(fmt::format("invalid glob pattern: {}", pattern), e);
        }
    }
    // No set means no restriction of this kind. An empty set used as a whitelist would match
    // nothing and so refuse every path.
    if (set.empty()) return std::nullopt;
    return set;
}

// The root is not carried over; planning takes it as an argument of its own.
CompiledManifestPolicy compile_manifest_policy(const ManifestDirectoryPolicy& policy) {
    CompiledManifestPolicy out;
    out.whitelist = compile_globset(policy.whitelist);
    out.blacklist = compile_globset(policy.blacklist);
    out.preserve = compile_globset(policy.preserve);
    out.managed = policy.managed;
    out.cleanup = policy.cleanup;
    return out;
}

// No profile gives no context, and entry_allowed_for_user then lets everything through. A profile
// with nothing usable still gives a context, one that fails any allow list that has entries.
std::optional<InstallUserContext> user_context_from_profile(const std::optional<models::UserProfile>& profile) {
    if (!profile) return std::nullopt;
    InstallUserContext ctx;
    if (profile->uuid) {
        std::string v = trim(*profile->uuid);
        if (!v.empty()) ctx.uuid = v;
    }
    if (profile->nickname) {
        std::string v = trim(*profile->nickname);
        if (!v.empty()) ctx.nickname = v;
    }
    auto add_label = [&](const std::string& text) {
        std::string v = fold_trim(text);
        if (!v.empty()) ctx.labels.insert(std::move(v));
    };
    if (profile->role_id) ctx.role_ids.insert(*profile->role_id);
    if (profile->role_name) add_label(*profile->role_name);
    if (profile->donate_roles && profile->donate_roles->is_array()) {
        for (const auto& role : *profile->donate_roles) {
            if (!role.is_object()) continue;
            std::optional<std::int64_t> id;
            if (const json* v = member(role, "role_id")) id = integer_value(*v);
            // Unlike first_present, this falls back to "roleId" also when "role_id" is there but
            // does not decode.
            if (!id) {
                if (const json* v = member(role, "roleId")) id = integer_value(*v);
            }
            if (id) ctx.role_ids.insert(*id);
            // A blank "role_title" is dropped by add_label but still keeps "roleTitle" from being
            // read.
            if (const std::string* title = string_member(role, "role_title")) {
                add_label(*title);
            } else if (const std::string* title2 = string_member(role, "roleTitle")) {
                add_label(*title2);
            }
            if (const std::string* category = string_member(role, "category")) add_label(*category);
        }
    }
    return ctx;
}

// The blacklist is asked first, so a path on both lists is refused.
bool path_allowed_by_policy(const std::string& normalized_path, const CompiledManifestPolicy& policy) {
    if (policy.blacklist && policy.blacklist->matches(normalized_path)) return false;
    if (policy.whitelist && !policy.whitelist->matches(normalized_path)) return false;
    return true;
}

// Each check can only refuse, so an entry must pass them all. An allow list that is absent or
// holds nothing usable restricts nothing.
bool entry_allowed_for_user(const json& entry, const std::optional<InstallUserContext>& context) {
    if (!context) return true;
    const json* rules = entry.is_object() ? member(entry, "rules") : nullptr;
    // With a "rules" object present, the same keys on the entry itself are not read.
    const json& source = rules && rules->is_object() ? *rules : entry;
    auto key = [&](const char* camel, const char* snake) { return first_present(&source, camel, snake); };
    auto identities = context->identities();
    auto is_identity = [&](const std::string& name) {
        return std::find(identities.begin(), identities.end(), name) != identities.end();
    };
    auto is_label = [&](const std::string& name) { return context->labels.contains(name); };
    auto holds_role = [&](std::int64_t id) { return context->role_ids.contains(id); };

    auto deny_users = folded(value_string_list(key("denyUsers", "deny_users")));
    if (std::any_of(deny_users.begin(), deny_users.end(), is_identity)) return false;

    auto allow_users = folded(value_string_list(key("allowUsers", "allow_users")));
    if (!allow_users.empty() && std::none_of(allow_users.begin(), allow_users.end(), is_identity)) return false;

    auto allowed_roles = value_i64_list(key("allowRoleIds", "allow_role_ids"));
    // Both keys feed one list and one match is enough: with allowRoleIds [3] and requiredRoleId 5,
    // a player holding only role 5 passes.
    auto required = value_i64_list(key("requiredRoleId", "required_role_id"));
    allowed_roles.insert(allowed_roles.end(), required.begin(), required.end());
    if (!allowed_roles.empty() && std::none_of(allowed_roles.begin(), allowed_roles.end(), holds_role)) return false;

    auto denied_roles = value_i64_list(key("denyRoleIds", "deny_role_ids"));
    // A denied role wins over an allowed one held by the same player.
    if (std::any_of(denied_roles.begin(), denied_roles.end(), holds_role)) return false;

    // Labels hold role names and titles beside categories, so a category rule matches those as
    // well.
    auto allow_categories = folded(value_string_list(key("allowCategories", "allow_categories")));
    if (!allow_categories.empty() && std::none_of(allow_categories.begin(), allow_categories.end(), is_label))
        return false;

    auto deny_categories = folded(value_string_list(key("denyCategories", "deny_categories")));
    if (std::any_of(deny_categories.begin(), deny_categories.end(), is_label)) return false;
    return true;
}

}  // namespace vellora::services::launcher_install
