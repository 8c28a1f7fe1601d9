/*
 * Reads and writes the session, profile and credentials records as JSON files, sealing their
 * secrets with a vault on the way out and opening them on the way in. The readers share one
 * template that parses a record, lets a callback open its secrets and decides which error ends up
 * outermost. The writers seal a copy first and only then write it. Opened secrets are also
 * registered with the log. A separate pass re-seals old values whose store was not recorded.
 */
#include "services/api/account_files.hpp"

#include <array>
#include <mutex>

#include "core/error.hpp"
#include "services/secrets/secrets.hpp"
#include "storage/log_secrets.hpp"
#include "storage/storage.hpp"
#include "platform/utf8_path.hpp"

namespace vellora::services::api {
namespace {

std::string file_path(const char* name) { return platform::path_text(storage::app_dir() / name); }

// Reads a record, naming the file in any error below the storage layer's own.
// A keyring that does not answer stays the outermost message: the player can
// do something about it, and nothing is wrong with the file. So does a key
// file that is gone, with what helps then.
template <typename R, typename Open>
std::optional<R> read_record(const char* name, Open open_secrets) {
    auto value = storage::read_json_value(name);
    if (!value) return std::nullopt;
    const std::string context = fmt::format("failed to parse {}", file_path(name));
    // Parse errors get the file's name here, outside the try block below, so they are not wrapped
    // in the same context twice.
    R record = with_context(context, [&] { return R::from_json(*value); });
    try {
        secrets::Vault vault = secrets::current_vault();
        open_secrets(record, vault);
    } catch (const secrets::KeyringNoAnswer&) {
        throw;
    } catch (const secrets::KeyFileMissing& e) {
        // Three layers result: the advice to the player outermost, then the file's path, then the
        // original cause.
        throw Error(kSignInKeyMissing, Error(file_path(name), e));
    } catch (const std::exception& e) {
        throw Error(context, e);
    }
    return record;
}

models::AuthSession sealed_session(const models::AuthSession& session, secrets::Vault& vault) {
    return with_context(fmt::format("failed to write {}", file_path(kSessionFile)), [&] {
        // Sealing works on a copy, so the caller's session keeps its plain tokens and stays usable
        // after the write.
        models::AuthSession copy = session;
        copy.access_token = vault.seal(session.access_token);
        if (session.refresh_token) copy.refresh_token = vault.seal(*session.refresh_token);
        return copy;
    });
}

models::GmlCredentials sealed_credentials(const models::GmlCredentials& credentials, secrets::Vault& vault) {
    return with_context(fmt::format("failed to write {}", file_path(kGmlAuthFile)), [&] {
        return models::GmlCredentials{.login = credentials.login, .password = vault.seal(credentials.password)};
    });
}

// Re-seals the fields of one file that carry no store; rewrites the file
// only when one did.
template <typename R, typename Fields>
void reseal_file(const char* name, secrets::Vault& vault, Fields fields) {
    auto value = storage::read_json_value(name);
    if (!value) return;
    R record = R::from_json(*value);
    bool changed = false;
    for (std::string* field : fields(record)) {
        // A null pointer stands for an optional field that is absent. A value that already records
        // its store is left alone, so running this again changes nothing.
        if (!field || !secrets::Vault::records_no_store(*field)) continue;
        *field = vault.reseal(*field, vault.sealing_store());
        changed = true;
    }
    // The write waits until all fields are done. If re-sealing the second token throws, the file
    // still holds both old values.
    if (changed) storage::write_json(name, record);
}

}  // namespace

std::optional<models::AuthSession> read_stored_session() {
    return read_record<models::AuthSession>(kSessionFile, [](models::AuthSession& s, secrets::Vault& vault) {
        s.access_token = vault.open(s.access_token);
        // Registered as soon as it is opened, so that later log lines can be masked.
        add_log_secret(s.access_token);
        if (s.refresh_token) {
            s.refresh_token = vault.open(*s.refresh_token);
            add_log_secret(*s.refresh_token);
        }
    });
}

std::optional<models::UserProfile> read_stored_profile() {
    // A profile holds no sealed fields, so the callback has nothing to open.
    return read_record<models::UserProfile>(kProfileFile, [](models::UserProfile&, secrets::Vault&) {});
}

std::optional<models::GmlCredentials> read_stored_credentials() {
    return read_record<models::GmlCredentials>(kGmlAuthFile, [](models::GmlCredentials& c, secrets::Vault& vault) {
        c.password = vault.open(c.password);
        add_log_secret(c.password);
    });
}

std::optional<std::string> read_stored_credentials_login() {
    // No vault is involved, so the login can be read even when the keyring is silent or the key
    // file is gone. Any failure, including a damaged file, counts as no login.
    try {
        auto value = storage::read_json_value(kGmlAuthFile);
        if (!value || !value->is_object()) return std::nullopt;
        auto login = value->find("login");
        if (login == value->end() || !login->is_string()) return std::nullopt;
        return login->get<std::string>();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void write_stored_session(const models::AuthSession& session) {
    secrets::Vault vault = secrets::current_vault();
    storage::write_json(kSessionFile, sealed_session(session, vault));
}

void write_stored_profile(const models::UserProfile& profile) { storage::write_json(kProfileFile, profile); }

void write_stored_credentials(const models::GmlCredentials& credentials) {
    secrets::Vault vault = secrets::current_vault();
    storage::write_json(kGmlAuthFile, sealed_credentials(credentials, vault));
}

void store_sign_in(const models::GmlCredentials& credentials, const models::UserProfile& profile,
                   const std::optional<models::AuthSession>& remembered) {
    secrets::Vault vault = secrets::current_vault();
    // Both records are sealed before the lock is taken: a sealing failure leaves the old files
    // untouched, and a slow keyring does not hold up another sign-in's writes.
    models::GmlCredentials sealed = sealed_credentials(credentials, vault);
    std::optional<models::AuthSession> session;
    if (remembered) session = sealed_session(*remembered, vault);

    // Two sign-ins that overlap must not leave one's session beside the
    // other's credentials: their file writes take turns.
    static std::mutex files_mutex;
    std::lock_guard lock(files_mutex);
    storage::delete_file(kSessionFile);
    storage::write_json(kGmlAuthFile, sealed);
    storage::write_json(kProfileFile, profile);
    // When the player did not ask to be remembered, nothing replaces the session file deleted
    // above.
    if (session) storage::write_json(kSessionFile, *session);
}

void reseal_unrecorded_secrets() {
    // One vault for both files: a silent keyring is waited for at most once.
    secrets::Vault vault = secrets::current_vault();
    reseal_file<models::AuthSession>(kSessionFile, vault, [](models::AuthSession& s) {
        // The pointers lead into the record itself, so re-sealing through them changes what
        // reseal_file then writes. The array size is fixed, hence the null for a missing refresh
        // token.
        return std::array<std::string*, 2>{&s.access_token, s.refresh_token ? &*s.refresh_token : nullptr};
    });
    reseal_file<models::GmlCredentials>(kGmlAuthFile, vault, [](models::GmlCredentials& c) {
        return std::array<std::string*, 1>{&c.password};
    });
}

}  // namespace vellora::services::api
