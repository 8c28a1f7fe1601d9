/*
 * Collects the configured addresses, sends each a HEAD request, and turns the outcomes into check
 * results. Data flows one way: configured_addresses gives the list, probe_addresses gives one
 * AddressProbe per entry in the same order, and address_check and clock_check judge those probes
 * without touching the network. The clock check reuses the Date headers the probes brought back,
 * so it needs no request of its own but must run after them.
 */
#include "services/diagnostics/network_checks.hpp"

#include <cstdlib>
#include <ctime>
#include <iomanip>
#include <sstream>

#include "config/env.hpp"
#include "core/error.hpp"
#include "core/parallel.hpp"
#include "core/strings.hpp"
#include "core/utc.hpp"
#include "core/version.hpp"
#include "services/updater/updater.hpp"

namespace vellora::services::diagnostics {
namespace {

constexpr unsigned kProbeWorkers = 8;

// Compares names without regard to ASCII case, as HTTP header names require, and returns the first
// match.
std::optional<std::string> header(const http::Response& response, const char* name) {
    for (const auto& h : response.headers) {
        if (equals_ignore_ascii_case(h.name, name)) return h.value;
    }
    return std::nullopt;
}

}  // namespace

std::vector<NamedAddress> configured_addresses(const Platform& platform) {
    std::vector<NamedAddress> out;
    // Trims before testing for emptiness, so a variable holding just spaces is left out like an
    // unset one.
    auto add = [&](const std::string& key, std::string url) {
        url = trim(url);
        if (!url.empty()) out.push_back({key, std::move(url)});
    };
    for (const char* key : {"LAUNCHER_LOGIN_URL", "LAUNCHER_REGISTER_URL", "LAUNCHER_ME_URL", "LAUNCHER_HWID_URL",
                            "GML_SIGNIN_URL", "NEWS_LIST_URL", "ASSEMBLIES_MANIFEST_URL", "OPTIONAL_MODS_URL",
                            "LAUNCHER_STATUS_URL", "GML_AUTHLIB_URL", "AUTHLIB_INJECTOR_URL"}) {
        add(key, config::env_string(key, ""));
    }
    // This address passes through the updater's endpoint_url with the platform and version, so the
    // probe asks what that function returns and not the raw setting.
    add("LAUNCHER_UPDATE_URL", updater::endpoint_url(config::env_string("LAUNCHER_UPDATE_URL", ""), platform,
                                                     kVersion));
    for (const char* runtime : {"JDK21_URL_", "JDK8_URL_"}) {
        // The runtime keys end in a platform suffix, so just this platform's downloads are listed.
        std::string key = runtime + platform.env_suffix();
        add(key, config::env_string(key, ""));
    }
    return out;
}

std::vector<AddressProbe> probe_addresses(const http::Client& client, const std::vector<NamedAddress>& addresses,
                                          std::chrono::milliseconds timeout) {
    // Sized before the work starts: each task writes its own slot, so no lock is needed, no
    // reference is moved by growth, and results keep the order of the addresses.
    std::vector<AddressProbe> probes(addresses.size());
    parallel_for(addresses.size(), {.workers = kProbeWorkers}, [&](std::size_t i, std::stop_token) {
        AddressProbe& probe = probes[i];
        probe.address = addresses[i];
        auto started = std::chrono::steady_clock::now();
        try {
            auto response = client.head(http::Request::get(probe.address.url).with_timeout(timeout));
            probe.status = response.status;
            probe.status_text = response.status_text();
            probe.date = header(response, "Date");
        } catch (const std::exception& e) {
            probe.status_text = chain_text(e);
        }
        probe.elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    });
    return probes;
}

CheckResult address_check(const AddressProbe& probe) {
    CheckResult result;
    result.name = "address " + probe.address.key;
    result.details["url"] = probe.address.url;
    result.details["ms"] = probe.elapsed.count();
    // The missing status marks a failure, not the text, since status_text is filled either way.
    if (!probe.status) {
        result.verdict = Verdict::Failed;
        result.summary = fmt::format("{} does not answer: {}", probe.address.url, probe.status_text);
        return result;
    }
    result.details["status"] = *probe.status;
    // A 404 is Ok because the server answered; a 503 is a Warning. Failed is kept for no answer at
    // all.
    result.verdict = *probe.status >= 500 ? Verdict::Warning : Verdict::Ok;
    result.summary = fmt::format("{} answered {} in {} ms", probe.address.url, probe.status_text, probe.elapsed.count());
    return result;
}

std::optional<std::int64_t> parse_http_date(const std::string& text) {
    std::tm tm{};
    std::istringstream in(trim(text));
    // Day and month names in HTTP dates are English, so the classic locale is set to keep the
    // user's locale out of the parsing.
    in.imbue(std::locale::classic());
    in >> std::get_time(&tm, "%a, %d %b %Y %H:%M:%S");
    if (in.fail()) return std::nullopt;
    // The trailing "GMT" is left unread and the fields are taken as UTC. The header's example
    // gives 784111777.
    return utc_seconds(tm);
}

CheckResult clock_check(const std::vector<AddressProbe>& probes, std::int64_t now_unix, std::chrono::seconds tolerance) {
    CheckResult result;
    result.name = "clock";
    for (const auto& probe : probes) {
        if (!probe.date) continue;
        auto server = parse_http_date(*probe.date);
        if (!server) continue;
        // Positive means this computer is ahead. With now_unix 1045 and a server time of 1000 the
        // skew is 45, beyond the default 30, and the summary says "45 s ahead of". Time passed
        // between the probe and now_unix counts as skew, so take now_unix close to the probes.
        std::int64_t skew = now_unix - *server;
        result.details["skewSeconds"] = skew;
        result.details["comparedWith"] = probe.address.url;
        if (std::llabs(skew) <= tolerance.count()) {
            result.summary = fmt::format("within {} s of the network's clock", std::llabs(skew));
        } else {
            result.verdict = Verdict::Failed;
            result.summary = fmt::format("{} s {} the network's clock: two-factor codes will be refused; set the time",
                                         std::llabs(skew), skew > 0 ? "ahead of" : "behind");
        }
        // The first readable date decides; probes without a date or with an unreadable one were
        // skipped above, and later ones are not consulted.
        return result;
    }
    result.verdict = Verdict::Warning;
    result.summary = "no address told its time, so the clock could not be compared";
    return result;
}

}  // namespace vellora::services::diagnostics
