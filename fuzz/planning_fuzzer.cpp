// Manifest planning from an untrusted manifest: the directory policy and its
// glob sets, the platform filter, the access rules against a player, the path
// sanitiser and the optional mods' files. Whatever the manifest says, every
// planned file lies below its target folder under a clean relative path,
// passes the policy, and no two jobs write one file.
//
// Input: {"payload": {...manifest payload...}, "profile": ServerProfile,
//         "user": UserProfile, "mods": [OptionalMod, ...], "cleanup": bool}
#include <set>

#include "core/error.hpp"
#include "core/strings.hpp"
#include "models/records.hpp"
#include "services/launcher_install/planning.hpp"
#include "services/launcher_install/policy.hpp"
#include "services/launcher_manifest/platform_filter.hpp"
#include "support/fuzz_support.hpp"

namespace {

using namespace vellora;
using namespace vellora::services::launcher_install;
namespace fs = std::filesystem;

template <typename R>
std::optional<R> record_member(const json& input, const char* key) {
    // A missing member and one that fails to read both give nullopt, so a bad profile or user
    // falls back to the caller's default and the rest of the input is still tried.
    const json* v = member(input, key);
    if (!v) return std::nullopt;
    try {
        return R::from_json(*v);
    } catch (const Error&) {
        return std::nullopt;
    }
}

// The promises of a sanitised relative path.
void check_clean(const std::string& path, const std::string& from) {
    // `from` is used only in the failure message, to show which input led to the path.
    fuzz::expect(!path.empty(), "empty relative path", from);
    fuzz::expect(!path.starts_with('/'), "relative path starts with /", path + " from " + from);
    fuzz::expect(path.find('\\') == std::string::npos, "relative path keeps a backslash", path + " from " + from);
    bool first = true;
    // For example, "mods/.. /a" fails because its middle part holds only dots and a space, while
    // ".minecraft/a" passes.
    for (const auto& part : split(path, '/')) {
        // Parts made of dots and spaces are what Windows turns into "." or "..".
        fuzz::expect(!is_blank(part) && part.find_first_not_of(". ") != std::string::npos,
                     "relative path has a blank part or one of dots and spaces", path + " from " + from);
        // Only the first part can name a drive: "C:/a" fails here, "mods/C:a" does not.
        fuzz::expect(!(first && part.size() >= 2 && part[1] == ':' && std::isalpha(static_cast<unsigned char>(part[0]))),
                     "relative path starts with a drive", path + " from " + from);
        first = false;
    }
}

// Checks one plan as a whole; a null `policy` leaves out the policy test, as for the optional
// mods. Each call starts with its own `seen` set, so paths are compared within one plan and not
// between plans.
void check_jobs(const std::vector<ManifestWorkItem>& jobs, const fs::path& target, const CompiledManifestPolicy* policy) {
    std::set<std::string> seen;
    for (const auto& job : jobs) {
        check_clean(job.relative_path, job.url);
        fuzz::expect(seen.insert(job.relative_path).second, "two jobs write one file", job.relative_path);
        // With an absolute right side operator/ would drop `target`, which is why check_clean has
        // to rule out a leading slash first.
        fuzz::expect(job.target_path == target / fs::path(job.relative_path), "target path is not target/relative",
                     job.target_path.string());
        // The equality above would also hold for a relative path that climbs out through "..", so
        // the normalised path is tested as well.
        fuzz::expect(fuzz::lexically_inside(target, job.target_path), "planned file outside its folder",
                     job.target_path.string());
        fuzz::expect(!job.url.empty(), "job without an address", job.relative_path);
        if (policy) {
            fuzz::expect(path_allowed_by_policy(job.relative_path, *policy), "job the policy excludes", job.relative_path);
        }
    }
}

}  // namespace

// Runs three stages over one input: the sanitiser alone, the manifest plan, then the optional
// mods. Each catches vellora::Error itself, since refusing bad input is a valid outcome, and a
// refusal in one stage does not keep the next from running. Other exceptions escape and end the
// run as a failure.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto input = fuzz::parse_input(data, size);
    if (!input || !input->is_object()) return 0;
    const fs::path target = "/fuzz/target";

    // The sanitiser alone, on every string the input holds as an entry path.
    if (const json* payload = member(*input, "payload"); payload && payload->is_object()) {
        if (const json* files = member(*payload, "files"); files && files->is_array()) {
            for (const auto& entry : *files) {
                const std::string* path = string_member(entry, "path");
                if (!path) continue;
                // Inside the loop, so a refused path skips only its own entry.
                try {
                    std::string clean = sanitize_relative_path(*path);
                    check_clean(clean, *path);
                    fuzz::expect(sanitize_relative_path(clean) == clean, "sanitising twice changes the path", clean);
                } catch (const Error&) {
                }
            }
        }
    }

    // The default applies as a whole: a profile that reads from the input replaces it entirely,
    // its build address included.
    auto profile = record_member<models::ServerProfile>(*input, "profile")
                       .value_or(models::ServerProfile{.name = "fuzz", .build_url = "http://127.0.0.1:1/builds/main"});
    auto context = user_context_from_profile(record_member<models::UserProfile>(*input, "user"));
    const json* cleanup = member(*input, "cleanup");
    // Only a JSON true turns cleanup on; 1 or "true" counts as false. The type test comes first
    // because get<bool> throws on other types.
    bool default_cleanup = cleanup && cleanup->is_boolean() && cleanup->get<bool>();

    // No object test here, unlike the stage above, so a payload of any JSON type reaches the
    // policy parser.
    if (const json* payload = member(*input, "payload")) {
        try {
            auto parsed = parse_directory_policy(*payload, default_cleanup, {"mods"});
            auto policy = compile_manifest_policy(parsed);
            std::vector<json> files;
            if (const json* list = member(*payload, "files"); list && list->is_array()) {
                files.assign(list->begin(), list->end());
            }
            // Both platforms are planned whatever the host, against one compiled policy. A file
            // meant for both appears once in each plan and is not a duplicate.
            for (auto platform : {Platform::windows_x64(), Platform::linux_x64()}) {
                auto entries = services::launcher_manifest::filter_files_for_current_platform(files, platform);
                auto jobs = prepare_manifest_work_items(profile, target, entries, parsed.root, policy, context);
                check_jobs(jobs, target, &policy);
            }
        } catch (const Error&) {
        }
    }

    if (const json* list = member(*input, "mods"); list && list->is_array()) {
        std::vector<models::OptionalMod> mods;
        for (const auto& item : *list) {
            // A mod that does not read is left out alone; the others are still planned.
            try {
                mods.push_back(models::OptionalMod::from_json(item));
            } catch (const Error&) {
            }
        }
        try {
            auto jobs = prepare_optional_mod_work_items(target, mods);
            check_jobs(jobs, target, nullptr);
            // The slash in the prefix matters: "mods-old/a.jar" must fail.
            for (const auto& job : jobs) fuzz::expect(job.relative_path.starts_with("mods/"), "optional mod outside mods/", job.relative_path);
        } catch (const Error&) {
        }
    }
    return 0;
}
