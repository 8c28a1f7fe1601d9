#include "services/api/account_files.hpp"

#include "core/error.hpp"
#include "services/secrets/secrets.hpp"
#include "storage/storage.hpp"

namespace vellora::services::api {
namespace {

std::string file_path(const char* name) { return (storage::app_dir() / name).string(); }

// Reads a record, naming the file in any error below the storage layer's own.
template <typename R, typename Open>
std::optional<R> read_record(const char* name, Open open_secrets) {
    auto value = storage::read_json_value(name);
    if (!value) return std::nullopt;
    return with_context(fmt::format("failed to parse {}", file_path(name)), [&] {
        R record = R::from_json(*value);
        open_secrets(record);
        return record;
    });
}

}  // namespace

std::optional<models::AuthSession> read_stored_session() {
    return read_record<models::AuthSession>(kSessionFile, [](models::AuthSession& s) {
        s.access_token = secrets::unprotect(s.access_token);
        if (s.refresh_token) s.refresh_token = secrets::unprotect(*s.refresh_token);
    });
}

std::optional<models::UserProfile> read_stored_profile() {
    return read_record<models::UserProfile>(kProfileFile, [](models::UserProfile&) {});
}

std::optional<models::GmlCredentials> read_stored_credentials() {
    return read_record<models::GmlCredentials>(kGmlAuthFile, [](models::GmlCredentials& c) {
        c.password = secrets::unprotect(c.password);
    });
}

void write_stored_session(const models::AuthSession& session) {
    models::AuthSession sealed = with_context(fmt::format("failed to write {}", file_path(kSessionFile)), [&] {
        models::AuthSession copy = session;
        copy.access_token = secrets::protect(session.access_token);
        if (session.refresh_token) copy.refresh_token = secrets::protect(*session.refresh_token);
        return copy;
    });
    storage::write_json(kSessionFile, sealed);
}

void write_stored_profile(const models::UserProfile& profile) { storage::write_json(kProfileFile, profile); }

void write_stored_credentials(const models::GmlCredentials& credentials) {
    models::GmlCredentials sealed = with_context(fmt::format("failed to write {}", file_path(kGmlAuthFile)), [&] {
        return models::GmlCredentials{.login = credentials.login, .password = secrets::protect(credentials.password)};
    });
    storage::write_json(kGmlAuthFile, sealed);
}

}  // namespace vellora::services::api
