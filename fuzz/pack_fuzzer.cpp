// vellora-pack's readers on untrusted text: a manifest for `check` (as an
// assembly and as a game-files manifest), and an earlier answer for
// `update-json --add-to`. Only vellora::Error escapes; a manifest the check
// passes without an error is one the install plans without failing, to the
// same files; an answer that merges carries this release and reads back.
//
// Input: JSON text, taken whole as the manifest and as the answer; its
// "buildUrl" (a string), when present, is the assembly's build address.
#include <fstream>
#include <set>

#include "core/error.hpp"
#include "pack/findings.hpp"
#include "pack/manifest_check.hpp"
#include "pack/release.hpp"
#include "services/launcher_install/planning.hpp"
#include "services/launcher_install/policy.hpp"
#include "services/updater/signing.hpp"
#include "support/fuzz_support.hpp"

namespace {

using namespace vellora;
namespace fs = std::filesystem;
namespace install = services::launcher_install;

// The key and the package `update-json` signs, made once.
struct Release {
    Release() {
        fs::path folder = fuzz::fresh_folder("pack");
        key_file = folder / "update.key";
        package = folder / "Vellora-0.2.0.AppImage";
        std::ofstream(key_file, std::ios::binary) << services::updater::generate_signing_key().private_pem;
        fs::permissions(key_file, fs::perms::owner_read | fs::perms::owner_write);
        std::ofstream(package, std::ios::binary) << "the new launcher";
    }
    fs::path key_file;
    fs::path package;
};

void check_as(const json& manifest, pack::ManifestKind kind, const std::optional<std::string>& build_url) {
    pack::Findings findings;
    auto entries = pack::check_manifest(manifest, kind, build_url, findings);
    // Both ways of showing the findings take any text the manifest holds.
    (void)findings.pretty();
    (void)to_pretty(findings.to_json());

    // The install's view of the same manifest, without a player, all platforms.
    const json* payload = member(manifest, "payload");
    if (!payload || !payload->is_object()) return;
    bool game = kind == pack::ManifestKind::Game;
    auto parsed = install::parse_directory_policy(*payload, game, game ? std::vector<std::string>{"mods"}
                                                                       : std::vector<std::string>{});
    std::optional<install::CompiledManifestPolicy> policy;
    try {
        policy = install::compile_manifest_policy(parsed);
    } catch (const Error&) {
        return;  // the check reports it; the install fails on it
    }
    std::vector<json> files;
    if (const json* list = member(*payload, "files"); list && list->is_array()) files.assign(list->begin(), list->end());
    models::ServerProfile profile{.name = "fuzz"};
    profile.build_url = build_url;
    std::optional<std::set<std::string>> planned;
    try {
        auto jobs = install::prepare_manifest_work_items(profile, "/fuzz/target", files, game ? parsed.root : std::nullopt,
                                                         *policy, std::nullopt);
        planned.emplace();
        for (const auto& job : jobs) planned->insert(job.relative_path);
    } catch (const Error& e) {
        fuzz::expect(findings.count(pack::Level::Error) > 0, "the install fails where the check found no error",
                     e.message());
        return;
    }
    std::set<std::string> checked;
    for (const auto& entry : entries) checked.insert(entry.relative);
    fuzz::expect(checked == *planned, "the check and the install plan different files");
}

void merge_answer(const Release& release, const std::string& text) {
    pack::UpdateRelease update{.version = "0.2.0",
                               .notes = std::nullopt,
                               .pub_date = "2026-01-15T12:00:00Z",
                               .mandatory = false,
                               .platform = Platform::linux_x64(),
                               .url = "https://cdn.example/Vellora-0.2.0.AppImage",
                               .package = release.package,
                               .key_file = release.key_file,
                               .add_to = {}};
    try {
        update.add_to = parse_ordered_json(text);
    } catch (const Error&) {
        return;
    }
    ordered_json answer;
    try {
        answer = pack::build_update_answer(update);
    } catch (const Error&) {
        return;
    }
    fuzz::expect(answer["version"] == "0.2.0", "the merged answer changed the version");
    fuzz::expect(answer["platforms"]["linux-x86_64"]["url"] == update.url, "the merged answer lost this platform");
    fuzz::expect(parse_ordered_json(to_pretty(answer)) == answer, "the merged answer does not read back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Release release;
    std::string text(reinterpret_cast<const char*>(data), size);
    merge_answer(release, text);

    json manifest;
    try {
        manifest = parse_json(text);
    } catch (const Error&) {
        return 0;
    }
    std::optional<std::string> build_url;
    if (const std::string* url = string_member(manifest, "buildUrl")) build_url = *url;
    check_as(manifest, pack::ManifestKind::Assembly, build_url);
    check_as(manifest, pack::ManifestKind::Game, build_url);
    return 0;
}
