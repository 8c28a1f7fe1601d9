// Version documents from an assembly: the inheritsFrom chain read from disk
// and merged, the rules and argument templates, and the downloads the
// document adds to the install plan. Input:
//   {"documents": {"<id>": {...version document...}, ...}, "start": "<id>",
//    "features": {...}, "base": ..., "overlay": ...}
// Every planned file of a document lies below the assembly folder, and a
// merge keeps every key of both sides.
#include <fstream>

#include "core/error.hpp"
#include "models/catalogue.hpp"
#include "services/launcher_install/planning.hpp"
#include "services/launcher_install/policy.hpp"
#include "services/launcher_manifest/version_files.hpp"
#include "services/launcher_runtime/rules.hpp"
#include "services/launcher_runtime/version.hpp"
#include "support/fuzz_support.hpp"

namespace {

using namespace vellora;
namespace runtime = vellora::services::launcher_runtime;
namespace install = vellora::services::launcher_install;
namespace fs = std::filesystem;

// An id becomes both a folder name and a file stem below the assembly folder, so separators, a NUL
// and the two dot names are refused. An id of 63 bytes passes, one of 64 does not.
bool plain_name(const std::string& id) {
    return !id.empty() && id.size() < 64 && id != "." && id != ".." && id.find_first_of("/\\") == std::string::npos &&
           id.find('\0') == std::string::npos;
}

// States what a merge owes its two sides. With base {"a":[1],"b":1} and overlay {"a":[2,3],"b":2},
// the result must hold three elements under a and the value 2 under b.
void check_merge(const json& base, const json& overlay) {
    json merged = runtime::merge_json_values(base, overlay);
    // When either side is not an object there are no keys to combine, so the overlay must replace
    // the base whole, even if it is null.
    if (!base.is_object() || !overlay.is_object()) {
        fuzz::expect(merged == overlay, "a merge with a non-object is not the overlay");
        return;
    }
    for (const auto& [key, value] : base.items()) fuzz::expect(merged.contains(key), "a merge lost a key of the base", key);
    for (const auto& [key, value] : overlay.items()) {
        fuzz::expect(merged.contains(key), "a merge lost a key of the overlay", key);
        // The contains test comes first because operator[] on a const json must not be given a
        // missing key. A key the base lacks counts as null and so falls to the rule that the
        // overlay's value wins.
        const json& base_value = base.contains(key) ? base[key] : json();
        if (base_value.is_array() && value.is_array()) {
            // Only the length is compared, not the order: 2 and 3 elements must give 5.
            fuzz::expect(merged[key].size() == base_value.size() + value.size(), "a merged array lost elements", key);
        } else if (!(base_value.is_object() && value.is_object())) {
            // Two objects under one key are left out here, since their merged value may equal
            // neither side; for them only the key's presence is checked.
            fuzz::expect(merged[key] == value, "the overlay's value did not win", key);
        }
    }
}

// Runs one document through both platforms, since rules can select by platform. The results of the
// argument and rule calls are dropped: those calls are made to see that they survive the input,
// and an exception from them is not caught here.
void use_document(const json& document, const json* features) {
    runtime::Variables variables{{"auth_player_name", "Player"}, {"version_name", "1.20.1"}, {"game_directory", "/g"}};
    for (auto platform : {Platform::windows_x64(), Platform::linux_x64()}) {
        if (const json* arguments = member(document, "arguments"); arguments && arguments->is_object()) {
            for (const char* kind : {"game", "jvm", "default-user-jvm"}) {
                const json* specs = member(*arguments, kind);
                if (!specs || !specs->is_array()) continue;
                // The is_array test above is needed, as get_ref throws on another type. The
                // reference avoids a copy and stays valid as long as the document does.
                const auto& array = specs->get_ref<const json::array_t&>();
                runtime::evaluate_argument_spec({array.data(), array.size()}, variables, features, platform);
            }
        }
        if (const json* libraries = member(document, "libraries"); libraries && libraries->is_array()) {
            for (const auto& library : *libraries) runtime::rules_allow(runtime::rules_of(library), features, platform);
        }

        // A fresh list per platform, so the jobs checked below come from this platform's files
        // alone.
        std::vector<json> entries;
        try {
            services::launcher_manifest::append_version_metadata_files(entries, document, platform);
        } catch (const Error&) {
            // Refusing a document is a valid answer. This leaves the whole function, so a refusal
            // for Windows also skips the Linux turn.
            return;
        }
        const fs::path target = "/fuzz/assembly";
        // An Error is again an accepted refusal. A broken promise cannot be swallowed by this
        // catch, because expect aborts instead of throwing.
        try {
            auto jobs = install::prepare_manifest_work_items(models::ServerProfile{.name = "fuzz"}, target, entries,
                                                             std::nullopt, install::CompiledManifestPolicy{}, std::nullopt);
            for (const auto& job : jobs) {
                fuzz::expect(fuzz::lexically_inside(target, job.target_path), "a version document's file lands outside",
                             job.target_path.string());
            }
        } catch (const Error&) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto input = fuzz::parse_input(data, size);
    if (!input || !input->is_object()) return 0;
    const json* features = member(*input, "features");

    // Done before the documents are looked at, so an input holding just base and overlay is still
    // put to use.
    if (const json* base = member(*input, "base")) {
        if (const json* overlay = member(*input, "overlay")) check_merge(*base, *overlay);
    }

    const json* documents = member(*input, "documents");
    const std::string* start = string_member(*input, "start");
    // The start id is joined into a path below, so it must pass the same test as the folder names.
    // The cap of 12 bounds the files written for one input.
    if (!documents || !documents->is_object() || !start || !plain_name(*start) || documents->size() > 12) return 0;

    // The documents as an assembly folder: versions/<id>/<id>.json.
    fs::path data_dir = fuzz::fresh_folder("assembly");
    for (const auto& [id, document] : documents->items()) {
        if (!plain_name(id)) continue;
        fs::create_directories(data_dir / "versions" / id);
        // The temporary stream is flushed and closed at the end of this statement, so each file is
        // complete before the chain is loaded.
        std::ofstream(data_dir / "versions" / id / (id + ".json")) << document.dump();
    }
    auto merged = runtime::load_merged_version_object(data_dir / "versions" / *start / (*start + ".json"), data_dir);
    if (merged) use_document(*merged, features);
    // Each document is also used unmerged, including those skipped on disk for their id and those
    // the chain from start never reaches.
    for (const auto& [id, document] : documents->items()) use_document(document, features);
    return 0;
}
