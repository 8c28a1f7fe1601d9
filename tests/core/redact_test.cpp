// The redactor of the diagnostic bundle: known values and secret-shaped
// text, what must stay for support to read, and lines of hostile length.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/diagnostics/redact.hpp"

namespace vellora::services::diagnostics {
namespace {

struct Case {
    const char* name;
    std::string input;
    std::string expected;
};

void expect_redacted(const Redactor& redactor, const std::vector<Case>& cases) {
    for (const auto& c : cases) EXPECT_EQ(redactor.text(c.input), c.expected) << c.name;
}

const std::string kHwid = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";

TEST(Redactor, SecretShapedTextGoes) {
    expect_redacted(Redactor(), {
        {"session=", "[launcher.api] session=s-91f2&next=1", "[launcher.api] session=[redacted]&next=1"},
        {"token=", "refresh_token=r-7c1;grant=refresh", "refresh_token=[redacted];grant=refresh"},
        {"spaces around =", "password = hunter2, next", "password = [redacted], next"},
        {"quoted value", "password=\"two words\" rest", "password=\"[redacted]\" rest"},
        {"header key", "X-Auth-Token=abc.def end", "X-Auth-Token=[redacted] end"},
        {"e-mail key", "e-mail=someone", "e-mail=[redacted]"},
        {"bearer", "Authorization: Bearer eyJhbGc.eyJzdWI-_x/+=", "Authorization: Bearer [redacted]"},
        {"basic", "authorization: basic dXNlcjpwYXNz", "authorization: basic [redacted]"},
        {"JSON string", R"({"accessToken":"a\"b\\","login":"steve"})", R"({"accessToken":"[redacted]","login":"steve"})"},
        {"JSON session", R"({"session" : "s-1", "ok": true})", R"({"session" : "[redacted]", "ok": true})"},
        {"JSON string never closed", R"({"password":"cut off)", R"({"password":"[redacted]")"},
        {"game option", "--username Steve --accessToken tok-1 --uuid u-1", "--username Steve --accessToken [redacted] --uuid u-1"},
        {"game option with =", "--session=tok-2 --demo", "--session=[redacted] --demo"},
        {"the game's session line", "[minecraft.stdout] [12:00:01] [main/INFO]: (Session ID is token:eyJ0.x-y:0f3c9a)",
         "[minecraft.stdout] [12:00:01] [main/INFO]: (Session ID is token:[redacted]:0f3c9a)"},
        {"ASCII e-mail", "profile of player.one+x@mail.example, ok", "profile of [email], ok"},
        {"Cyrillic e-mail", "пётр.иванов@почта.рф вышел", "[email] вышел"},
        {"Cyrillic domain after ASCII", "пишите: support@пример.испытание.", "пишите: [email]."},
        {"two e-mails", "a@b.cc,c@d.ee", "[email],[email]"},
        {"sealed value", "stored vlr1:QUJD+/9= end", "stored [sealed] end"},
        {"hardware id", "hwid " + kHwid + ".", "hwid [hwid]."},
    });
}

TEST(Redactor, WhatSupportNeedsStays) {
    const std::vector<std::string> kept = {
        "[launcher.command] using stored credentials login=steve",
        "java.lang.Object@1b6d3586 and com.example:lib:1.0@jar",
        "x@localhost, @home, a@b, a@.cc, user@host.c",
        "sha256 0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
        "65 digits " + kHwid + "A",
        "passwordless sign-in is off; token expired",
        "Setting user: Steve",
        "--username Steve --uuid uuid-42 --xuid 0 --version 1.20.1",
        "Authorization: Bearer",
        "{\"tokenExpires\": 3600, \"email\": null}",
        "vlr1: nothing sealed",
        "Выживание 1.20.1 — сборка «Магия»",
    };
    for (const auto& line : kept) EXPECT_EQ(Redactor().text(line), line);
}

TEST(Redactor, KnownValuesGoWhereverTheyAppear) {
    Redactor r;
    r.add_secret("tok-9a7");
    r.add_secret("tok-9a7-longer");
    r.add_secret("  pw ");  // too short once trimmed: left to the shapes
    expect_redacted(r, {
        {"inside a longer word", "xtok-9a7y", "x[redacted]y"},
        {"the longer value whole", "a tok-9a7-longer b", "a [redacted] b"},
        {"each line", "tok-9a7\nno\ntok-9a7", "[redacted]\nno\n[redacted]"},
        {"short value kept", "pw=", "pw="},
    });
}

// The text form and the document form name the same keys secret.
TEST(Redactor, OneListOfSecretWords) {
    for (const char* key : {"session", "sessionId", "accessToken", "refresh_token", "password", "passwd", "e-mail",
                            "email", "authorization", "totpCode", "cookie", "hwid", "clientSecret"}) {
        EXPECT_TRUE(is_secret_key(key)) << key;
        EXPECT_EQ(Redactor().text(std::string(key) + "=v4lue"), std::string(key) + "=[redacted]") << key;
        EXPECT_EQ(Redactor().text("{\"" + std::string(key) + "\":\"v4lue\"}"), "{\"" + std::string(key) + "\":\"[redacted]\"}")
            << key;
        EXPECT_EQ(Redactor().document(ordered_json{{key, "v4lue"}})[key], kRedacted) << key;
    }
    for (const char* key : {"login", "uuid", "name", "gameDirectory"}) EXPECT_FALSE(is_secret_key(key)) << key;
}

// A game may print a line of any length; the bundle holds a megabyte of the
// log. Nothing here may recurse or backtrack per character.
TEST(Redactor, LinesOfHostileLengthAreSafe) {
    const std::string run(300000, 'a');
    expect_redacted(Redactor(), {
        {"long token value", "token=" + run, "token=[redacted]"},
        {"long JSON string never closed", "{\"accessToken\":\"" + run, "{\"accessToken\":\"[redacted]\""},
        {"long bearer", "Bearer " + run, "Bearer [redacted]"},
        {"long game option", "--accessToken " + run, "--accessToken [redacted]"},
        {"long sealed value", "vlr1:" + run, "[sealed]"},
        {"long e-mail", run + "@" + run + ".ru", "[email]"},
        {"long word", run, run},
        {"many at signs", std::string(100000, '@') + "a@b", std::string(100000, '@') + "a@b"},
    });
    std::string ats;
    for (int i = 0; i < 50000; ++i) ats += "a@";
    EXPECT_EQ(Redactor().text(ats), ats);
}

}  // namespace
}  // namespace vellora::services::diagnostics
