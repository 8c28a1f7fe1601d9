#pragma once
// Fetching the install's JSON documents (assembly manifest, version
// document, game-files manifest): three attempts, each limited in time, with
// cache-defeating headers and growing waits between them.
#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "models/catalogue.hpp"
#include "services/http/client.hpp"

namespace vellora::services::launcher_manifest {

struct FetchTimings {
    unsigned attempts = 3;
    // Sending, waiting and reading the body of one attempt all count.
    std::chrono::milliseconds attempt_limit{18000};
    // Wait after failed attempt n: backoff × 2^(n-1).
    std::chrono::milliseconds backoff{400};
};

// With `optional`, a 404 answer gives no value at once (no retry).
std::optional<json> fetch_json_with_retry(const http::Client& client, const std::string& url, bool optional,
                                          const FetchTimings& timings = {}, std::stop_token stop = {});
json fetch_json_value(const http::Client& client, const std::string& url, const FetchTimings& timings = {},
                      std::stop_token stop = {});
std::optional<json> fetch_optional_json_value(const http::Client& client, const std::string& url,
                                              const FetchTimings& timings = {}, std::stop_token stop = {});

// The address of the Minecraft version document among the manifest entries:
// the first "/versions/...json" entry naming the assembly's loader (and game
// version), else the first version document at all.
std::optional<std::string> version_metadata_url(const std::vector<json>& files, const models::ServerProfile& profile);

}  // namespace vellora::services::launcher_manifest
