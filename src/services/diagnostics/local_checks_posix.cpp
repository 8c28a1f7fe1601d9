/*
 * Answers two questions about this computer: which store holds the key for saved sign-ins, and
 * whether the application folder and the secret files in it are open to other users. The two
 * checks share no state and can run in either order. Each starts from the default Ok verdict and
 * changes it only on failure, gathers facts in details as it goes, and ends with one summary line.
 * A failed read of the key file or of the folder returns early with the reason in that summary.
 */
#include "services/diagnostics/local_checks.hpp"

#include "core/error.hpp"
#include "core/strings.hpp"
#include "platform/utf8_path.hpp"
#include "services/api/account_files.hpp"
#include "services/secrets/key_file.hpp"
#include "services/secrets/secrets.hpp"
#include "storage/storage.hpp"

namespace vellora::services::diagnostics {
namespace fs = std::filesystem;
namespace {

// Keeps the twelve permission bits and pads to four octal digits, so owner-only access prints as
// "0700" and a setgid folder as "2750".
std::string mode_text(fs::perms perms) { return fmt::format("{:04o}", static_cast<unsigned>(perms) & 07777); }

// True when at least one of the given bits is set, not when all of them are.
bool any(fs::perms perms, fs::perms bits) { return (perms & bits) != fs::perms::none; }

}  // namespace

CheckResult keyring_check() {
    CheckResult result;
    result.name = "keyring";
    // Looks only: a missing key is reported, never made (a sign-in makes it).
    auto keyring = secrets::current_keyring();
    // Starts as Unavailable so that having no keyring object and a keyring that reports itself
    // unavailable take the same path below.
    secrets::Keyring::Answer answer{.status = secrets::Keyring::Status::Unavailable, .key = {}, .reason = "no desktop keyring"};
    if (keyring) answer = keyring->lookup();
    const bool in_keyring = answer.status != secrets::Keyring::Status::Unavailable;
    result.details["store"] = in_keyring ? "desktop keyring" : "key file";
    if (!in_keyring) result.details["keyring"] = answer.reason;

    const fs::path key_path = storage::app_dir() / secrets::kKeyFileName;
    std::optional<std::string> file_key;
    try {
        // The key file is read even when the keyring answered, so a file that throws here fails
        // the check whatever the keyring holds. An empty optional is reported as absent and is no
        // failure.
        file_key = secrets::KeyFile(key_path).read();
    } catch (const std::exception& e) {
        result.verdict = Verdict::Failed;
        result.summary = "saved sign-ins sealed with the key file cannot be opened: " + chain_text(e);
        return result;
    }
    result.details["keyFile"] = file_key ? "present" : "absent";

    switch (answer.status) {
        case secrets::Keyring::Status::Found:
            // A key of the wrong length counts as damaged, so finding an entry is not enough for
            // an Ok verdict.
            if (answer.key.size() != secrets::kKeySize) {
                result.verdict = Verdict::Failed;
                result.summary = "saved sign-ins sealed in the desktop keyring cannot be opened: its data key is damaged";
            } else {
                result.summary = "saved sign-ins are sealed with the key in the desktop keyring";
            }
            break;
        case secrets::Keyring::Status::Missing:
            result.summary = "the desktop keyring answers; it holds no key yet, the next sign-in makes one";
            break;
        case secrets::Keyring::Status::Unavailable:
            result.summary = file_key ? fmt::format("saved sign-ins are sealed with the key in the key file {} "
                                                    "(no desktop keyring: {})",
                                                    platform::path_text(key_path), answer.reason)
                                      : fmt::format("no desktop keyring ({}); the next sign-in makes the key file {}",
                                                    answer.reason, platform::path_text(key_path));
            break;
    }
    return result;
}

CheckResult app_dir_check(const fs::path& app_dir) {
    CheckResult result;
    result.name = "application directory";
    std::error_code ec;
    auto dir_perms = fs::status(app_dir, ec).permissions();
    if (ec) {
        result.verdict = Verdict::Failed;
        result.summary = fmt::format("{} cannot be read: {}", platform::path_text(app_dir), ec.message());
        return result;
    }
    result.details["path"] = platform::path_text(app_dir);
    result.details["mode"] = mode_text(dir_perms);
    std::vector<std::string> problems;
    // For the folder just the write bits of group and others count: 0755 passes, 0775 is a
    // problem.
    if (any(dir_perms, fs::perms::group_write | fs::perms::others_write)) {
        problems.push_back(fmt::format("the folder is writable by other users ({})", mode_text(dir_perms)));
    }
    for (const char* name : {secrets::kKeyFileName, api::kSessionFile, api::kGmlAuthFile}) {
        auto perms = fs::status(app_dir / name, ec).permissions();
        // A file whose status cannot be read, such as one not created yet, is skipped. The next
        // successful status call clears ec, so one absent file does not affect the others.
        if (ec) continue;
        result.details[name] = mode_text(perms);
        // Files are held to a stricter rule than the folder: any group or other bit counts, so
        // 0640 is a problem and 0600 passes.
        if (any(perms, fs::perms::group_all | fs::perms::others_all)) {
            problems.push_back(fmt::format("{} is open to other users ({})", name, mode_text(perms)));
        }
    }
    if (!problems.empty()) {
        result.verdict = Verdict::Failed;
        std::string joined;
        // The separator is added once something has been joined, so a single problem has no
        // leading "; ".
        for (const auto& p : problems) joined += (joined.empty() ? "" : "; ") + p;
        result.summary =
            joined + fmt::format("; run chmod 700 {} and chmod 600 on its files", platform::path_text(app_dir));
    } else {
        result.summary =
            fmt::format("{} ({}) keeps its secrets to its owner", platform::path_text(app_dir), mode_text(dir_perms));
    }
    return result;
}

}  // namespace vellora::services::diagnostics
