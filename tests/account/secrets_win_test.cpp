// Secrets at rest on Windows: DPAPI seals them for the signed-in user, so
// there is no key to keep and no keyring to ask.
#include <gtest/gtest.h>

#include "core/error.hpp"
#include "services/secrets/secrets.hpp"
#include "services/secrets/vault.hpp"
#include "support/sandbox.hpp"

namespace vellora::services::secrets {
namespace {

class WindowsSecrets : public ::testing::Test {
protected:
    testing::HomeSandbox home;
};

TEST_F(WindowsSecrets, DpapiSealsAndOpensEveryValue) {
    const std::vector<std::string> values = {"", "p", "пароль с пробелами ", std::string(70000, 'x'),
                                             std::string("\0z\xff", 3)};
    for (const auto& value : values) {
        SCOPED_TRACE(value.size());
        std::string sealed = protect(value);
        EXPECT_TRUE(sealed.starts_with(kLegacyPrefix)) << sealed.substr(0, 10);
        if (value.size() > 3) {
            EXPECT_EQ(sealed.find(value), std::string::npos);
        }
        EXPECT_EQ(unprotect(sealed), value);
    }
    EXPECT_FALSE(std::filesystem::exists(home.app_dir() / kKeyFileName)) << "DPAPI needs no key file";
}

TEST_F(WindowsSecrets, DamageIsAnErrorNotAWrongSecret) {
    std::string sealed = protect("secret");
    struct Case {
        const char* what;
        std::string stored;
    };
    // A byte of the encrypted data near the end, which the blob's
    // signature covers (a byte of the unsigned header may not be noticed).
    std::string flipped = sealed;
    const std::size_t at = flipped.size() - 8;
    flipped[at] = flipped[at] == 'A' ? 'B' : 'A';
    const std::vector<Case> cases = {
        {"a changed byte", flipped},
        {"cut short", sealed.substr(0, sealed.size() / 2)},
        {"not base64", std::string(kLegacyPrefix) + "***"},
    };
    for (const auto& c : cases) EXPECT_THROW(unprotect(c.stored), Error) << c.what;
    // Plain values from before protection pass through untouched.
    EXPECT_EQ(unprotect("hunter2"), "hunter2");
}

TEST_F(WindowsSecrets, ResealKeepsASealedValueAndSealsAPlainOne) {
    Vault vault(nullptr, home.app_dir() / kKeyFileName);
    std::string sealed = vault.seal("token");
    EXPECT_EQ(vault.reseal(sealed, Store::Keyring), sealed);
    std::string from_plain = vault.reseal("token", Store::KeyFile);
    EXPECT_TRUE(from_plain.starts_with(kLegacyPrefix));
    EXPECT_EQ(vault.open(from_plain), "token");
}

}  // namespace
}  // namespace vellora::services::secrets
