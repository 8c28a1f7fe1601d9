// Secrets at rest: sealing, reading back, plain values from before, damage
// that must surface as an error rather than as a wrong secret, and a desktop
// keyring that answers, refuses or hangs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <fstream>

#include "core/error.hpp"
#include "services/api/account_files.hpp"
#include "services/secrets/secrets.hpp"
#include "support/fake_keyring.hpp"
#include "support/sandbox.hpp"

namespace vellora::services::secrets {
namespace {

namespace fs = std::filesystem;
using testing::FakeKeyring;
using Mode = FakeKeyring::Mode;

class SecretStore : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef _WIN32
        GTEST_SKIP() << "the key file and the desktop keyring are the Linux stores; Windows seals with DPAPI "
                        "(secrets_win_test.cpp)";
#endif
    }

    fs::path key_file() const { return home.app_dir() / kKeyFileName; }

    testing::HomeSandbox home;
    std::shared_ptr<FakeKeyring> keyring = std::make_shared<FakeKeyring>(Mode::Refuses);
    testing::KeyringGuard guard{keyring};
};

TEST_F(SecretStore, RoundTripThroughAPrivateKeyFile) {
    const std::vector<std::string> values = {"", "p", "пароль с пробелами ", std::string(1000, 'x'), std::string("\0z", 2)};
    for (const auto& value : values) {
        std::string sealed = protect(value);
        EXPECT_TRUE(sealed.starts_with(kKeyFilePrefix)) << sealed;
        if (value.size() > 3) {
            EXPECT_EQ(sealed.find(value), std::string::npos);
        }
        EXPECT_EQ(unprotect(sealed), value);
    }
    // The same value seals differently each time (fresh nonce).
    EXPECT_NE(protect("same"), protect("same"));

    struct stat st{};
    ASSERT_EQ(::stat(key_file().string().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);
    EXPECT_EQ(st.st_size, static_cast<off_t>(kKeySize));
}

TEST_F(SecretStore, PlainValuesPassThrough) {
    for (const char* plain : {"", "hunter2", "vlr1", "vlr2:abc", " vlr1:x", "vlk1", "VLF1:x"}) {
        EXPECT_EQ(unprotect(plain), plain);
    }
    EXPECT_FALSE(fs::exists(key_file())) << "reading made a key";
}

TEST_F(SecretStore, DamagedOrForeignValuesAreErrors) {
    std::string sealed = protect("secret");
    std::string flipped = sealed;
    std::size_t middle = kKeyFilePrefix.size() + 20;
    flipped[middle] = flipped[middle] == 'A' ? 'B' : 'A';
    std::string stray_bits = sealed;  // same bytes when decoded loosely
    stray_bits[stray_bits.size() - 3] = stray_bits[stray_bits.size() - 3] == 'A' ? 'B' : 'A';
    const std::vector<std::string> damaged = {
        flipped,
        stray_bits,
        std::string(kKeyFilePrefix),
        std::string(kLegacyPrefix) + "!!!!",
        std::string(kKeyFilePrefix) + "AAAA",
        sealed.substr(0, sealed.size() - 4),
    };
    for (const auto& value : damaged) EXPECT_THROW(unprotect(value), Error) << value;

    // Another user's (or machine's) key does not open the value.
    testing::TempDir other;
    Vault foreign(nullptr, other / "other.key");
    EXPECT_THROW(foreign.open(sealed), Error);
    EXPECT_EQ(foreign.open(foreign.seal("mine")), "mine");
}

TEST_F(SecretStore, DamagedKeyFileIsReportedNotReplaced) {
    testing::TempDir dir;
    auto path = dir.write("short.key", "too short");
    EXPECT_THROW(KeyFile(path).read(), Error);
    EXPECT_THROW(Vault(nullptr, path).seal("x"), Error);
    EXPECT_EQ(testing::read_file(path), "too short");
}

// The key used to be written through "data.key.<pid>.tmp": a link or a hard
// link planted there neither stops the key from being made nor receives it.
TEST_F(SecretStore, ANewKeyIsNeverWrittenThroughAPlantedName) {
#ifndef _WIN32
    fs::create_directories(home.app_dir());
    auto theirs = home.app_dir() / "theirs.txt";
    fs::path planted = key_file();
    planted += fmt::format(".{}.tmp", ::getpid());
    const std::vector<std::pair<const char*, void (*)(const fs::path&, const fs::path&)>> plants = {
        {"link", [](const fs::path& to, const fs::path& at) { fs::create_symlink(to, at); }},
        {"hard link", [](const fs::path& to, const fs::path& at) { fs::create_hard_link(to, at); }},
    };
    for (const auto& [name, plant] : plants) {
        fs::remove(key_file());
        std::ofstream(theirs) << "their own text";
        plant(theirs, planted);
        std::string sealed;
        try {
            sealed = protect("secret");
        } catch (const Error& e) {
            ADD_FAILURE() << name << ": " << e.chain_text();
        }
        EXPECT_EQ(unprotect(sealed), "secret") << name;
        EXPECT_EQ(testing::read_file(theirs), "their own text") << name;
        struct stat st{};
        if (::lstat(key_file().c_str(), &st) != 0) {
            ADD_FAILURE() << name << ": no key file";
            fs::remove(planted);
            continue;
        }
        EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
        EXPECT_EQ(st.st_nlink, 1u) << name << ": the key shares its file with another name";
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
        fs::remove(planted);
    }
#endif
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

    protect("make the key file");
    write(api::kGmlAuthFile, R"({"login":"x","password":"vlf1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"})");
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

// ---- the keyring's states ----------------------------------------------------

enum class Outcome { Plain, Retry };

struct KeyringCase {
    const char* name;
    Mode mode;
    bool key_file;            // a key file existed before this start
    Outcome keyring_values;   // "vlk1:", and "vlr1:" sealed with the keyring's key
    std::string_view sealed;  // where a value sealed now goes
};

std::string legacy(const std::string& recorded) { return std::string(kLegacyPrefix) + recorded.substr(kLegacyPrefix.size()); }

class KeyringStates : public SecretStore, public ::testing::WithParamInterface<KeyringCase> {};

// Values sealed on earlier starts: in the keyring, in the key file, and in
// both stores before the store was recorded. Then one start in the case's
// keyring state reads them, writes one, and a later start with the keyring
// answering reads everything again.
TEST_P(KeyringStates, ReadWriteAndALaterStart) {
    const auto& c = GetParam();
    keyring->set_mode(Mode::Answers);
    const std::string in_keyring = current_vault().seal("keyring-secret", Store::Keyring);
    std::optional<std::string> in_file;
    if (c.key_file) in_file = current_vault().seal("file-secret", Store::KeyFile);
    ASSERT_EQ(fs::exists(key_file()), c.key_file);
    const std::vector<std::pair<std::string, std::string>> earlier = [&] {
        std::vector<std::pair<std::string, std::string>> v = {{in_keyring, "keyring-secret"},
                                                              {legacy(in_keyring), "keyring-secret"}};
        if (in_file) {
            v.emplace_back(*in_file, "file-secret");
            v.emplace_back(legacy(*in_file), "file-secret");
        }
        return v;
    }();

    keyring->set_mode(c.mode);
    auto expect_read = [&](const std::string& stored, Outcome outcome, const std::string& plain) {
        if (outcome == Outcome::Plain) {
            EXPECT_EQ(unprotect(stored), plain) << c.name << ": " << stored.substr(0, 5);
            return;
        }
        try {
            unprotect(stored);
            ADD_FAILURE() << c.name << ": " << stored.substr(0, 5) << " opened";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), kKeyringNoAnswer) << c.name;
            EXPECT_GT(e.chain().size(), 1u) << "the keyring's reason is kept";
        }
    };
    expect_read(in_keyring, c.keyring_values, "keyring-secret");
    // The key file does not open it, so the keyring is asked: a key file made
    // on a start with a silent keyring no longer hides the keyring's values.
    expect_read(legacy(in_keyring), c.keyring_values, "keyring-secret");
    if (in_file) {
        int asked = keyring->lookups();
        expect_read(*in_file, Outcome::Plain, "file-secret");
        expect_read(legacy(*in_file), Outcome::Plain, "file-secret");
        EXPECT_EQ(keyring->lookups(), asked) << c.name << ": the key file's values need no keyring";
    }
    EXPECT_EQ(fs::exists(key_file()), c.key_file) << c.name << ": a read made a key";

    const std::string now = protect("sealed-now");
    EXPECT_TRUE(now.starts_with(c.sealed)) << c.name << ": " << now;
    EXPECT_EQ(unprotect(now), "sealed-now");

    // A later start with the keyring back: nothing was lost.
    keyring->set_mode(Mode::Answers);
    for (const auto& [stored, plain] : earlier) EXPECT_EQ(unprotect(stored), plain) << c.name;
    EXPECT_EQ(unprotect(now), "sealed-now");
}

INSTANTIATE_TEST_SUITE_P(
    Secrets, KeyringStates,
    ::testing::Values(
        KeyringCase{"answers", Mode::Answers, false, Outcome::Plain, kKeyringPrefix},
        KeyringCase{"answers, key file", Mode::Answers, true, Outcome::Plain, kKeyringPrefix},
        KeyringCase{"refuses", Mode::Refuses, false, Outcome::Retry, kKeyFilePrefix},
        KeyringCase{"refuses, key file", Mode::Refuses, true, Outcome::Retry, kKeyFilePrefix},
        KeyringCase{"hangs", Mode::Hangs, false, Outcome::Retry, kKeyFilePrefix},
        KeyringCase{"hangs, key file", Mode::Hangs, true, Outcome::Retry, kKeyFilePrefix}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (auto& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

TEST_F(SecretStore, AKeyIsMadeOnlyToSealAndOnlyWhereNoneIsKept) {
    // The keyring answers but holds no key: reading cannot open a keyring
    // value (and says so for good, not as a retry), and makes no key.
    keyring->set_mode(Mode::Answers);
    const std::string orphan = std::string(kKeyringPrefix) + base64_encode(std::string(40, 'x'));
    try {
        unprotect(orphan);
        FAIL() << "opened without a key";
    } catch (const Error& e) {
        EXPECT_NE(e.message(), kKeyringNoAnswer);
    }
    EXPECT_EQ(keyring->stores(), 0);
    EXPECT_FALSE(keyring->key());
    EXPECT_FALSE(fs::exists(key_file()));

    // Sealing makes one and keeps using it; one vault asks the keyring once.
    Vault vault = current_vault();
    std::string a = vault.seal("a");
    std::string b = vault.seal("b");
    EXPECT_EQ(keyring->stores(), 1);
    EXPECT_EQ(keyring->lookups(), 2);  // the read above, then this vault
    EXPECT_EQ(unprotect(a) + unprotect(b), "ab");
    EXPECT_FALSE(fs::exists(key_file()));

    // A keyring that hangs is waited for once per vault, not once per value.
    keyring->set_mode(Mode::Hangs);
    int before = keyring->lookups();
    Vault silent = current_vault();
    EXPECT_TRUE(silent.seal("x").starts_with(kKeyFilePrefix));
    EXPECT_TRUE(silent.seal("y").starts_with(kKeyFilePrefix));
    EXPECT_EQ(keyring->lookups(), before + 1);
}

TEST_F(SecretStore, ResealMovesAValueBetweenStores) {
    const std::string in_file = protect("moved");  // the keyring refuses: key file
    ASSERT_TRUE(in_file.starts_with(kKeyFilePrefix));
    keyring->set_mode(Mode::Answers);
    Vault vault = current_vault();
    EXPECT_EQ(vault.reseal(in_file, Store::KeyFile), in_file);
    const std::string in_keyring = vault.reseal(in_file, Store::Keyring);
    EXPECT_TRUE(in_keyring.starts_with(kKeyringPrefix));
    EXPECT_EQ(unprotect(in_keyring), "moved");
    EXPECT_TRUE(vault.reseal(legacy(in_keyring), Store::KeyFile).starts_with(kKeyFilePrefix));
    EXPECT_TRUE(vault.reseal("plain", Store::Keyring).starts_with(kKeyringPrefix));

    // Reading a moved value no longer needs the other store.
    keyring->set_mode(Mode::Hangs);
    EXPECT_EQ(unprotect(vault.reseal(in_keyring, Store::KeyFile)), "moved");
}

}  // namespace
}  // namespace vellora::services::secrets

namespace vellora::services::secrets {
namespace {

TEST(SecretServiceKeyring, NoAnsweringBusIsUnavailable) {
#ifdef _WIN32
    GTEST_SKIP() << "the Secret Service is a D-Bus service of Linux desktops";
#endif
    // Without an announced bus nothing is attempted; with a dead one the
    // call fails quickly. Either way the vault falls back to the key file.
    testing::HomeSandbox home;  // the log lands in the sandbox
    const std::vector<std::optional<std::string>> buses = {std::nullopt, "", "unix:path=/nonexistent/vellora-bus"};
    for (const auto& bus : buses) {
        testing::EnvGuard guard("DBUS_SESSION_BUS_ADDRESS", bus);
        auto keyring = secret_service_keyring(std::chrono::seconds(3));
        auto answer = keyring->lookup();
        EXPECT_EQ(answer.status, Keyring::Status::Unavailable) << bus.value_or("<unset>");
        EXPECT_FALSE(answer.reason.empty());
        EXPECT_EQ(keyring->store(std::string(kKeySize, 'k')).status, Keyring::Status::Unavailable);
    }
}

}  // namespace
}  // namespace vellora::services::secrets
