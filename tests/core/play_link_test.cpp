// Links that open the launcher on a server: the one accepted form, and the
// many a hostile or careless page could hand the program instead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.hpp"
#include "models/play_link.hpp"

namespace vellora::models {
namespace {

std::string repeated(const std::string& part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += part;
    return out;
}

TEST(PlayLink, GoodLinksNameTheirServer) {
    const std::string longest(kMaxLinkedNameBytes, 'a');
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"vellora://play/magic", "magic"},
        {"VELLORA://play/magic", "magic"},  // a scheme is not case-sensitive
        {"vellora://play/Vellora%20Magic", "Vellora Magic"},
        {"vellora://play/%D0%9C%D0%B0%D0%B3%D0%B8%D1%8F", "\xD0\x9C\xD0\xB0\xD0\xB3\xD0\xB8\xD1\x8F"},
        {"vellora://play/survival-1.20_x~(beta)", "survival-1.20_x~(beta)"},
        {"vellora://play/a%2Fb", "a/b"},  // an escaped slash is part of the name
        {"vellora://play/" + longest, longest},
        {"vellora://play/" + repeated("%D0%9C", 64), repeated("\xD0\x9C", 64)},  // 128 bytes, escaped
    };
    for (const auto& [link, name] : cases) {
        try {
            EXPECT_EQ(play_link_target(link), name) << link;
        } catch (const Error& e) {
            ADD_FAILURE() << link << " refused: " << e.what();
        }
    }
}

TEST(PlayLink, AnythingElseIsRefusedWithItsReason) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "not a vellora link"},
        {"https://play/magic", "not a vellora link"},
        {"vellora:play/magic", "not a vellora link"},
        {"vellora:/play/magic", "not a vellora link"},
        {"xvellora://play/magic", "not a vellora link"},
        {"vellora://launch/magic", "the link's action is not play"},
        {"vellora://PLAY/magic", "the link's action is not play"},
        {"vellora://user@play/magic", "the link's action is not play"},
        {"vellora://play:25565/magic", "the link's action is not play"},
        {"vellora:///play/magic", "the link's action is not play"},
        {"vellora://play", "the link names no server"},
        {"vellora://play/", "the link names no server"},
        {"vellora://play/magic/", "the link has more than one path part"},
        {"vellora://play/magic/extra", "the link has more than one path part"},
        {"vellora://play/magic?join=1", "the link has a query or a fragment"},
        {"vellora://play/magic#top", "the link has a query or a fragment"},
        {"vellora://play/ma%2", "the link has a broken percent escape"},
        {"vellora://play/ma%", "the link has a broken percent escape"},
        {"vellora://play/ma%zz", "the link has a broken percent escape"},
        {"vellora://play/ma%g1", "the link has a broken percent escape"},
        {"vellora://play/two words", "the link's name has a character that must be escaped"},
        {"vellora://play/\xD0\x9C", "the link's name has a character that must be escaped"},
        {"vellora://play/a\"b", "the link's name has a character that must be escaped"},
        {"vellora://play/%FF", "the link's name is not UTF-8"},
        {"vellora://play/%C0%AF", "the link's name is not UTF-8"},      // an overlong "/"
        {"vellora://play/%ED%A0%80", "the link's name is not UTF-8"},   // a surrogate
        {"vellora://play/%D0", "the link's name is not UTF-8"},         // cut short
        {"vellora://play/a%00b", "the link's name has a control character"},
        {"vellora://play/a%0Ab", "the link's name has a control character"},
        {"vellora://play/" + std::string(kMaxLinkedNameBytes + 1, 'a'), "the link's name is longer than 128 bytes"},
        {"vellora://play/" + repeated("%D0%9C", 65), "the link's name is longer than 128 bytes"},
        {"vellora://play/" + std::string(2000, 'a'), "the link is longer than 1024 bytes"},
    };
    for (const auto& [link, why] : cases) {
        try {
            const std::string name = play_link_target(link);
            ADD_FAILURE() << link.substr(0, 80) << " accepted as " << name;
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), why) << link.substr(0, 80);
        }
    }
}

}  // namespace
}  // namespace vellora::models
