/*
 * Downloads a JSON document over HTTP with a bounded number of attempts, and picks the address of
 * a version document out of manifest entries. A helper makes one attempt and turns send, status
 * and parse failures into Error. The loop around it keeps the latest Error, waits and tries again,
 * and throws it once the attempts run out or a stop is requested. The two thin wrappers differ in
 * whether a 404 is a failure or an empty result.
 */
#include "services/launcher_manifest/fetch.hpp"

#include "core/error.hpp"
#include "core/strings.hpp"
#include "core/tasks.hpp"
#include "storage/log.hpp"

namespace vellora::services::launcher_manifest {
namespace {

// A separate flag reports the 404 because a body of "null" also parses to a null value, which must
// still count as a found document.
json attempt_fetch(const http::Client& client, const std::string& url, bool optional, const FetchTimings& timings,
                   std::stop_token stop, bool& not_found) {
    auto request = http::Request::get(url)
                       .accept_json()
                       .header("Cache-Control", "no-store, no-cache, max-age=0, must-revalidate")
                       .header("Pragma", "no-cache")
                       .header("Expires", "0")
                       .with_timeout(timings.attempt_limit)
                       .with_stop(stop);
    auto started = std::chrono::steady_clock::now();
    http::Response response;
    try {
        response = client.send(request);
    } catch (const std::exception& e) {
        // curl words its own time-out ("Operation timed out after ..."); the
        // clock check covers the rest (a limit reached while reading).
        bool timed_out = !stop.stop_requested() && timings.attempt_limit.count() > 0 &&
                         (contains(outer_message(e), "timed out") ||
                          std::chrono::steady_clock::now() - started >= timings.attempt_limit);
        if (timed_out) {
            throw Error(fmt::format("manifest request timed out after {}s for {}",
                                    std::chrono::duration_cast<std::chrono::seconds>(timings.attempt_limit).count(),
                                    url));
        }
        throw Error(fmt::format("request failed for {}", url), e);
    }
    log_debugf("manifest response status={} url={}", response.status_text(), url);
    if (response.status == 404 && optional) {
        log_debugf("optional manifest not found url={}", url);
        not_found = true;
        return nullptr;
    }
    // A 404 for a required document ends up here too, so it is retried like other failing
    // statuses.
    if (!response.success()) throw Error(ErrorKind::http_status, fmt::format("request failed for {} with status {}", url, response.status_text()));
    try {
        return parse_json(response.body);
    } catch (const std::exception& e) {
        throw Error(fmt::format("failed to parse json from {}", url), e);
    }
}

}  // namespace

std::optional<json> fetch_json_with_retry(const http::Client& client, const std::string& url, bool optional,
                                          const FetchTimings& timings, std::stop_token stop) {
    std::optional<Error> last;
    for (unsigned attempt = 1; attempt <= timings.attempts; ++attempt) {
        log_debugf("fetch_json attempt={}/{} url={}", attempt, timings.attempts, url);
        try {
            bool not_found = false;
            json value = attempt_fetch(client, url, optional, timings, stop, not_found);
            if (not_found) return std::nullopt;
            return value;
        } catch (const Error& e) {
            // Only Error is retried; another exception type leaves the loop at once.
            last = e;
        }
        if (stop.stop_requested()) break;
        if (attempt < timings.attempts) {
            // The shift doubles the wait: with a backoff of 400 ms and three attempts, the waits
            // are 400 × 1 and 400 × 2 ms, and the third failure is thrown without waiting.
            auto wait = timings.backoff * (1u << (attempt - 1));
            log_debugf("fetch_json retrying after {}ms url={}", wait.count(), url);
            if (!sleep_for(wait, stop)) break;
        }
    }
    if (last) throw *last;
    // Reached only when the timings allow zero attempts, since each attempt returns, throws or
    // leaves an error in `last`.
    throw Error(fmt::format("request failed for {}", url));
}

json fetch_json_value(const http::Client& client, const std::string& url, const FetchTimings& timings,
                      std::stop_token stop) {
    auto value = fetch_json_with_retry(client, url, false, timings, stop);
    // With `optional` false a 404 throws instead of giving no value, so this only guards the
    // dereference below.
    if (!value) throw Error(fmt::format("request failed for {}: empty optional response", url));
    return std::move(*value);
}

std::optional<json> fetch_optional_json_value(const http::Client& client, const std::string& url,
                                              const FetchTimings& timings, std::stop_token stop) {
    return fetch_json_with_retry(client, url, true, timings, stop);
}

std::optional<std::string> version_metadata_url(const std::vector<json>& files, const models::ServerProfile& profile) {
    std::string loader = profile.loader ? to_lower_ascii(trim(*profile.loader)) : "";
    std::string game_version = profile.minecraft_version ? to_lower_ascii(trim(*profile.minecraft_version)) : "";
    std::optional<std::string> remembered;
    for (const auto& entry : files) {
        // An entry that is no object or has no path ends the whole search without an address, even
        // if one was already remembered; a path of another type is merely passed over.
        if (!entry.is_object()) return std::nullopt;
        const json* path_value = member(entry, "path");
        if (!path_value) return std::nullopt;
        if (!path_value->is_string()) continue;
        std::string path = to_lower_ascii(trim(path_value->get<std::string>()));
        if (!contains(path, "/versions/") || !path.ends_with(".json")) continue;
        const json* url_value = member(entry, "url");
        if (!url_value || !url_value->is_string()) return std::nullopt;
        std::string url = trim(url_value->get<std::string>());
        if (url.empty()) continue;
        // An empty game version matches any path, but an empty loader matches none, so without a
        // loader the first usable version document is the answer.
        if (!loader.empty() && contains(path, loader) && (game_version.empty() || contains(path, game_version))) {
            return url;
        }
        if (!remembered) remembered = url;
    }
    return remembered;
}

}  // namespace vellora::services::launcher_manifest
