/*
 * Makes the signing key for launcher updates and turns one signed package into the answer an
 * update endpoint serves. Building an answer checks version, date and URL first, so a bad argument
 * is refused before the key is read or the package signed. An earlier answer is then merged in.
 * The finished answer is parsed again as the launcher would, and its signature checked, before the
 * caller gets it. No state is kept between calls.
 */
#include "pack/release.hpp"

#include <fmt/chrono.h>

#include <chrono>

#include "core/error.hpp"
#include "core/strings.hpp"
#include "pack/input_file.hpp"
#include "pack/manifest_builder.hpp"
#include "pack/platforms.hpp"
#include "platform/utf8_path.hpp"
#include "services/updater/signing.hpp"
#include "services/updater/updater.hpp"
#include "storage/storage.hpp"

namespace vellora::pack {
namespace fs = std::filesystem;
namespace updater = services::updater;
namespace {

std::string utc_now_rfc3339() {
    // Floored to whole seconds, since %S would print a fraction for a finer clock duration.
    auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    return fmt::format("{:%Y-%m-%dT%H:%M:%SZ}", now);
}

}  // namespace

std::string write_new_signing_key(const fs::path& key_file) {
    std::error_code ec;
    // symlink_status does not follow links, so even a link that leads nowhere counts as existing
    // and is refused.
    if (fs::exists(fs::symlink_status(key_file, ec))) {
        fail("{} already exists: a new key would not sign updates for launchers that trust the old one",
             key_file.string());
    }
    auto key = updater::generate_signing_key();
    with_context(fmt::format("cannot write {}", platform::path_text(key_file)),
                 [&] { storage::write_file_atomically(key_file, key.private_pem, 0600); });
    return key.public_key;
}

std::string read_signing_key(const fs::path& key_file) {
#ifndef _WIN32
    // As ssh does with its keys: a private key others can read is no longer
    // private, so it signs nothing until its mode says so. (Windows has no
    // POSIX modes; its files are guarded by ACLs this does not read.)
    std::error_code ec;
    // status follows links, so the mode judged is that of the file a link leads to. Mode 0640
    // leaves 040 under the mask and is refused; 0600 leaves nothing and passes.
    fs::perms mode = fs::status(key_file, ec).permissions();
    if (!ec && (mode & (fs::perms::group_all | fs::perms::others_all)) != fs::perms::none) {
        fail("key file {} is readable by others (mode {:04o}); chmod 600 it", platform::path_text(key_file),
             static_cast<unsigned>(mode & fs::perms::mask));
    }
#endif
    return read_input_file(key_file, "key file");
}

ordered_json read_update_answer(const fs::path& file) { return read_input_json(file, "answer"); }

ordered_json build_update_answer(const UpdateRelease& release) {
    std::string version = trim(release.version);
    // Called only for the error it raises on a malformed version; the result of the comparison is
    // dropped.
    with_context(fmt::format("the version \"{}\" is not MAJOR.MINOR.PATCH", version),
                 [&] { updater::compare_versions(version, "0.0.0"); });
    std::string pub_date = release.pub_date ? trim(*release.pub_date) : utc_now_rfc3339();
    if (!updater::parse_rfc3339(pub_date)) fail("the date \"{}\" is not an RFC 3339 date and time", pub_date);
    if (!is_publishable_base_url(release.url)) fail("the package URL must be an http:// or https:// address: {}", release.url);

    std::string private_pem = read_signing_key(release.key_file);
    // Derived from the key that signs, so the check at the end needs no separately supplied public
    // key.
    std::string public_key = updater::public_key_of(private_pem);
    std::string signature = with_context(fmt::format("cannot sign {}", platform::path_text(release.package)),
                                         [&] { return updater::sign_file(release.package, private_pem); });

    // Earlier platforms of the same release are kept; this one is added or replaced.
    ordered_json platforms = ordered_json::object();
    std::optional<std::string> notes = release.notes;
    bool mandatory = release.mandatory;
    if (release.add_to) {
        const ordered_json& previous = *release.add_to;
        // Stays null when the earlier answer is no object or has no version, so the lookup never
        // meets a missing key.
        const ordered_json* previous_version =
            previous.is_object() && previous.contains("version") ? &previous["version"] : nullptr;
        // Versions are compared as trimmed text, not by precedence: "1.2.0 " matches "1.2.0", but
        // "1.2.0+a" does not.
        if (!previous_version || !previous_version->is_string() || trim(previous_version->get<std::string>()) != version) {
            fail("the answer to add to is not one for version {}", version);
        }
        if (previous.contains("platforms") && previous["platforms"].is_object()) platforms = previous["platforms"];
        if (!notes && previous.contains("notes") && previous["notes"].is_string()) notes = previous["notes"];
        // Mandatory is sticky: once an earlier platform set it, adding another without the flag
        // leaves it true. Notes work the other way, where the new release's own text wins.
        mandatory = mandatory || (previous.contains("mandatory") && previous["mandatory"] == true);
    }
    platforms[platform_key(release.platform)] = {{"url", release.url}, {"signature", signature}};
    ordered_json answer = ordered_json::object();
    answer["version"] = version;
    if (notes) answer["notes"] = *notes;
    answer["pub_date"] = pub_date;
    answer["mandatory"] = mandatory;
    answer["platforms"] = std::move(platforms);

    // What the launcher will do with it: read the answer, check the bytes.
    json as_read = parse_json(to_compact(answer));
    // Nothing ranks below 0.0.0-0 in semantic versioning, so it serves as the version to compare
    // the release with.
    auto update = with_context("the launcher would not read this answer",
                               [&] { return updater::parse_update(as_read, release.platform, "0.0.0-0"); });
    // The signature comes from the parsed answer, not the local variable, so damage done while
    // writing or reading the JSON would show here too.
    if (!update || !updater::verify_signature(release.package, update->signature, public_key)) {
        fail("the signature does not verify against the key's public half");
    }
    return answer;
}

}  // namespace vellora::pack
