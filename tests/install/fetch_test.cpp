/*
 * Runs the JSON fetch functions against a fake file host and checks how many requests each outcome
 * costs, which error comes out and which headers are sent. A fixture test registers paths on the
 * host, adds failures or stalls to them, fetches with short timings and then reads the host's
 * request record back. The last test needs no host and pins the default timings for fetches and
 * downloads.
 */
#include <gtest/gtest.h>

#include "core/error.hpp"
#include "install_fixture.hpp"
#include "services/launcher_manifest/fetch.hpp"

namespace vellora::services::launcher_manifest {
namespace {

using ManifestFetch = testing::InstallFixture;

TEST_F(ManifestFetch, RetriesUntilTheServerAnswers) {
    auto url = host.add_json("/manifest.json", {{"payload", {{"files", json::array()}}}});
    // Two requests get a 500 and the third gets the document, which makes the three requests
    // counted below.
    host.fail("/manifest.json", 2, 500);
    auto value = fetch_json_value(*app->client, url, fast_fetch);
    EXPECT_TRUE(value["payload"].is_object());
    auto requests = host.server().requests_to("/manifest.json");
    // An ASSERT, because the lines below index into the list.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].header("Accept"), "application/json");
    EXPECT_EQ(requests[0].header("Cache-Control"), "no-store, no-cache, max-age=0, must-revalidate");
    EXPECT_EQ(requests[0].header("Pragma"), "no-cache");
    EXPECT_EQ(requests[0].header("Expires"), "0");
}

TEST_F(ManifestFetch, ReportsTheLastFailure) {
    host.add("/text", "not json", "text/plain");
    host.add("/slow", std::string(1000, 'x'));
    host.stall("/slow", 3);
    struct Case {
        std::string path;
        bool optional;
        std::string error;
        std::size_t requests;
    };
    // A 404 on a required document and a body that is not JSON both use up three attempts. So does
    // a timeout on an optional document: being optional excuses absence, not silence.
    const std::vector<Case> cases = {
        {"/missing", false, "request failed for " + host.url("/missing") + " with status 404 Not Found", 3},
        {"/text", false, "failed to parse json from " + host.url("/text"), 3},
        {"/slow", true, "manifest request timed out after 1s for " + host.url("/slow"), 3},
    };
    for (const auto& c : cases) {
        try {
            fetch_json_with_retry(*app->client, host.url(c.path), c.optional, fast_fetch);
            // ADD_FAILURE does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << c.path;
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), c.error);
        }
        EXPECT_EQ(host.count(c.path), c.requests) << c.path;
    }
}

TEST_F(ManifestFetch, AnOptionalDocumentMayBeMissing) {
    // Here a 404 is an answer, not a failure, so one request settles it and no retry follows.
    EXPECT_FALSE(fetch_optional_json_value(*app->client, host.url("/game/manifest.vlr"), fast_fetch).has_value());
    EXPECT_EQ(host.count("/game/manifest.vlr"), 1u);
}

TEST(ManifestFetchDefaults, AreThreeAttemptsOf18Seconds) {
    FetchTimings timings;
    EXPECT_EQ(timings.attempts, 3u);
    EXPECT_EQ(timings.attempt_limit, std::chrono::milliseconds(18000));
    EXPECT_EQ(timings.backoff, std::chrono::milliseconds(400));
    services::launcher_install::DownloadTimings download;
    EXPECT_EQ(download.attempts, 3u);
    EXPECT_EQ(download.retry_step, std::chrono::milliseconds(900));
    EXPECT_EQ(download.stall_timeout, std::chrono::seconds(30));
}

}  // namespace
}  // namespace vellora::services::launcher_manifest
