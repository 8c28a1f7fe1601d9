// Every record read from untrusted JSON (API answers, stored files, UI
// arguments), through the same reader the services use. A record either
// fails with vellora::Error or reads; what reads writes back to text that
// reads again to the same record.
#include "core/error.hpp"
#include "models/fields.hpp"
#include "models/records.hpp"
#include "support/fuzz_support.hpp"

namespace {

using namespace vellora;

template <typename R>
void round_trip(const json& value, const char* name) {
    std::optional<R> record;
    try {
        record = R::from_json(value);
    } catch (const Error&) {
        return;
    } catch (const std::exception& e) {
        fuzz::broken(std::string(name) + "::from_json threw something other than vellora::Error", e.what());
    }
    std::string text = models::to_compact_text(*record);
    std::optional<R> again;
    try {
        again = models::parse_record<R>(text);
    } catch (const std::exception& e) {
        fuzz::broken(std::string(name) + " written by the launcher does not read back", std::string(e.what()) + " in " + text);
    }
    std::string text_again = models::to_compact_text(*again);
    fuzz::expect(text == text_again, std::string(name) + " changed on a round trip", text + " became " + text_again);
    models::to_pretty_text(*record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto value = fuzz::parse_input(data, size);
    if (!value) return 0;
    to_compact(*value);
    round_trip<models::ServerProfile>(*value, "ServerProfile");
    round_trip<models::NewsItem>(*value, "NewsItem");
    round_trip<models::AuthSession>(*value, "AuthSession");
    round_trip<models::UserProfile>(*value, "UserProfile");
    round_trip<models::GmlCredentials>(*value, "GmlCredentials");
    round_trip<models::AuthResult>(*value, "AuthResult");
    round_trip<models::AuthPayload>(*value, "AuthPayload");
    round_trip<models::RegisterPayload>(*value, "RegisterPayload");
    round_trip<models::LaunchRequest>(*value, "LaunchRequest");
    round_trip<models::DiscordActivityPayload>(*value, "DiscordActivityPayload");
    round_trip<models::OptionalModFile>(*value, "OptionalModFile");
    round_trip<models::OptionalMod>(*value, "OptionalMod");
    round_trip<models::OptionalModResponse>(*value, "OptionalModResponse");
    round_trip<models::DownloadProgress>(*value, "DownloadProgress");
    round_trip<models::LauncherSettings>(*value, "LauncherSettings");
    round_trip<models::LauncherUpdateInfo>(*value, "LauncherUpdateInfo");
    // Records are also read from the members of a list (news, assemblies, mods).
    if (value->is_array()) {
        for (const auto& element : *value) {
            round_trip<models::ServerProfile>(element, "ServerProfile");
            round_trip<models::NewsItem>(element, "NewsItem");
            round_trip<models::OptionalMod>(element, "OptionalMod");
        }
    }
    return 0;
}
