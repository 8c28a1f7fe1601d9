#pragma once
// What the doctor asks the network: whether every configured address
// answers (status and time), and how far the computer's clock is from the
// network's (two-factor codes are refused beyond a step of 30 seconds).
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/platform.hpp"
#include "services/diagnostics/report.hpp"
#include "services/http/client.hpp"

namespace vellora::services::diagnostics {

struct NamedAddress {
    std::string key;  // the configuration key, "LAUNCHER_LOGIN_URL"
    std::string url;
};

// Every address the launcher is configured with, in the configuration's
// order; keys without a value are left out.
std::vector<NamedAddress> configured_addresses(const Platform& platform);

struct AddressProbe {
    NamedAddress address;
    std::optional<int> status;  // none: no answer
    std::string status_text;    // "200 OK", or the transport's error
    std::chrono::milliseconds elapsed{0};
    std::optional<std::string> date;  // the answer's Date header
};

// Asks every address for its head at once (the body is refused).
std::vector<AddressProbe> probe_addresses(const http::Client& client, const std::vector<NamedAddress>& addresses,
                                          std::chrono::milliseconds timeout);

// An answer of any status proves the address reachable; a 5xx is a warning.
CheckResult address_check(const AddressProbe& probe);

// "Sun, 06 Nov 1994 08:49:37 GMT" to Unix seconds.
std::optional<std::int64_t> parse_http_date(const std::string& text);

// The skew between `now` and the first Date an address sent.
CheckResult clock_check(const std::vector<AddressProbe>& probes, std::int64_t now_unix,
                        std::chrono::seconds tolerance = std::chrono::seconds(30));

}  // namespace vellora::services::diagnostics
