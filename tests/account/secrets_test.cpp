// Secrets at rest: sealing, reading back, plain values from before, and
// damage that must surface as an error rather than as a wrong secret.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "core/error.hpp"
#include "services/api/account_files.hpp"
#include "services/secrets/secrets.hpp"
#include "support/sandbox.hpp"

namespace vellora::services::secrets {
namespace {

namespace fs = std::filesystem;

class SecretStore : public ::testing::Test {
protected:
    void SetUp() override { set_key_backend(KeyBackend::KeyFile); }
    void TearDown() override { set_key_backend(KeyBackend::Automatic); }

    testing::HomeSandbox home;
};

TEST_F(SecretStore, RoundTripThroughAPrivateKeyFile) {
    const std::vector<std::string> values = {"", "p", "пароль с пробелами ", std::string(1000, 'x'), std::string("\0z", 2)};
    for (const auto& value : values) {
        std::string sealed = protect(value);
        EXPECT_TRUE(is_protected(sealed));
        if (value.size() > 3) {
            EXPECT_EQ(sealed.find(value), std::string::npos);
        }
        EXPECT_EQ(unprotect(sealed), value);
    }
    // The same value seals differently each time (fresh nonce).
    EXPECT_NE(protect("same"), protect("same"));

    fs::path key = home.app_dir() / kKeyFileName;
    struct stat st{};
    ASSERT_EQ(::stat(key.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);
    EXPECT_EQ(st.st_size, static_cast<off_t>(kKeySize));
}

TEST_F(SecretStore, PlainValuesPassThrough) {
    for (const char* plain : {"", "hunter2", "vlr1", "vlr2:abc", " vlr1:x"}) EXPECT_EQ(unprotect(plain), plain);
}

TEST_F(SecretStore, DamagedOrForeignValuesAreErrors) {
    std::string sealed = protect("secret");
    std::string flipped = sealed;
    std::size_t middle = kProtectedPrefix.size() + 20;
    flipped[middle] = flipped[middle] == 'A' ? 'B' : 'A';
    std::string stray_bits = sealed;  // same bytes when decoded loosely
    stray_bits[stray_bits.size() - 3] = stray_bits[stray_bits.size() - 3] == 'A' ? 'B' : 'A';
    const std::vector<std::string> damaged = {
        flipped,
        stray_bits,
        std::string(kProtectedPrefix),
        std::string(kProtectedPrefix) + "!!!!",
        std::string(kProtectedPrefix) + "AAAA",
        sealed.substr(0, sealed.size() - 4),
    };
    for (const auto& value : damaged) EXPECT_THROW(unprotect(value), Error) << value;

    // Another user's (or machine's) key does not open the value.
    testing::TempDir other;
    auto foreign = key_file_store(other / "other.key");
    EXPECT_THROW(unprotect(sealed, *foreign), Error);
    EXPECT_EQ(unprotect(protect("mine", *foreign), *foreign), "mine");
}

TEST_F(SecretStore, DamagedKeyFileIsReportedNotReplaced) {
    testing::TempDir dir;
    auto path = dir.write("short.key", "too short");
    auto store = key_file_store(path);
    EXPECT_THROW(store->data_key(), Error);
    EXPECT_EQ(testing::read_file(path), "too short");
}

TEST_F(SecretStore, AccountFilesHoldNoSecretInClear) {
    models::AuthSession session{.access_token = "access-secret-1",
                                .refresh_token = "refresh-secret-2",
                                .expires_at_unix = 1700000000,
                                .login = "steve"};
    api::write_stored_session(session);
    api::write_stored_credentials({.login = "steve", .password = "password-secret-3"});

    std::string session_text = testing::read_file(home.app_dir() / api::kSessionFile);
    std::string creds_text = testing::read_file(home.app_dir() / api::kGmlAuthFile);
    for (const char* secret : {"access-secret-1", "refresh-secret-2", "password-secret-3"}) {
        EXPECT_EQ(session_text.find(secret), std::string::npos);
        EXPECT_EQ(creds_text.find(secret), std::string::npos);
    }
    auto stored = json::parse(session_text);
    EXPECT_EQ(stored["login"], "steve");
    EXPECT_EQ(stored["expiresAtUnix"], 1700000000);
    EXPECT_TRUE(is_protected(stored["accessToken"].get<std::string>()));

    EXPECT_EQ(api::read_stored_session(), session);
    EXPECT_EQ(api::read_stored_credentials(), (models::GmlCredentials{"steve", "password-secret-3"}));
}

TEST_F(SecretStore, StoredFilesFromBeforeProtectionAndDamage) {
    auto write = [&](const char* name, const std::string& text) {
        std::ofstream(home.app_dir() / name, std::ios::binary) << text;
    };
    fs::create_directories(home.app_dir());
    write(api::kSessionFile, R"({"accessToken":"plain-a","refreshToken":null,"expiresAtUnix":5,"login":"x"})");
    write(api::kGmlAuthFile, R"({"login":"x","password":"plain-p"})");
    EXPECT_EQ(api::read_stored_session()->access_token, "plain-a");
    EXPECT_EQ(api::read_stored_credentials()->password, "plain-p");

    write(api::kGmlAuthFile, R"({"login":"x","password":"vlr1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"})");
    try {
        api::read_stored_credentials();
        FAIL() << "a damaged password was used";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "failed to parse " + (home.app_dir() / api::kGmlAuthFile).string());
        EXPECT_NE(e.chain_text().find("damaged"), std::string::npos);
        EXPECT_EQ(e.chain_text().find("AAAAAAAA"), std::string::npos);
    }
}

TEST(SecretBase64, RejectsMalformedText) {
    std::string out;
    for (const char* bad : {"", "A", "AB=", "A===", "AB=C", "AB C", "A=BC", "QR=="}) EXPECT_FALSE(base64_decode(bad, out)) << bad;
    for (std::string value : {std::string("a"), std::string("ab"), std::string("abc"), std::string("\xff\x00\x01", 3)}) {
        ASSERT_TRUE(base64_decode(base64_encode(value), out));
        EXPECT_EQ(out, value);
    }
}

}  // namespace
}  // namespace vellora::services::secrets

namespace vellora::services::secrets {
namespace {

TEST(SecretServiceChoice, NoAnsweringBusMeansNoSecretService) {
    // Without an announced bus nothing is attempted; with a dead one the
    // lookup fails quickly and the caller falls back to the key file.
    testing::HomeSandbox home;  // the log lands in the sandbox
    const std::vector<std::optional<std::string>> buses = {std::nullopt, "", "unix:path=/nonexistent/vellora-bus"};
    for (const auto& bus : buses) {
        testing::EnvGuard guard("DBUS_SESSION_BUS_ADDRESS", bus);
        EXPECT_EQ(secret_service_store(std::chrono::seconds(3)), nullptr) << bus.value_or("<unset>");
    }
}

}  // namespace
}  // namespace vellora::services::secrets
