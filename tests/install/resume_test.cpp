#include <gtest/gtest.h>

#include <thread>

#include "core/error.hpp"
#include "install_fixture.hpp"
#include "services/launcher_install/download.hpp"
#include "services/launcher_install/resume.hpp"

namespace vellora::services::launcher_install {
namespace {

using namespace std::chrono_literals;
using testing::FakeFileHost;
using testing::read_file;
using Ranges = FakeFileHost::Ranges;

TEST(RangeAnswers, OnlyTheExactRestOfTheFileContinuesIt) {
    struct Case {
        int status;
        std::vector<http::Header> headers;
        std::optional<std::uint64_t> content_length;
        RangeAnswer answer;
    };
    // Asked for "bytes=100-" of a 1000-byte file. A wrong range comes mostly
    // without a length (chunked), so that the range alone must refuse it.
    const std::vector<Case> cases = {
        {206, {{"Content-Range", "bytes 100-999/1000"}}, 900, RangeAnswer::continues},
        {206, {{"content-range", "BYTES 100-999/1000"}}, std::nullopt, RangeAnswer::continues},
        {206, {{"Content-Range", "bytes 0-999/1000"}}, std::nullopt, RangeAnswer::start_over},
        {206, {{"Content-Range", "bytes 100-998/1000"}}, std::nullopt, RangeAnswer::start_over},
        {206, {{"Content-Range", "bytes 100-1000/1001"}}, std::nullopt, RangeAnswer::start_over},
        {206, {{"Content-Range", "bytes 100-999/1001"}}, 900, RangeAnswer::start_over},
        {206, {{"Content-Range", "bytes 100-999/*"}}, 900, RangeAnswer::start_over},
        {206, {{"Content-Range", "bytes */1000"}}, 900, RangeAnswer::start_over},
        {206, {{"Content-Range", "bytes  100-999/1000"}}, 900, RangeAnswer::start_over},
        {206, {{"Content-Range", "bytes +100-999/1000"}}, 900, RangeAnswer::start_over},
        {206, {{"Content-Range", "items 100-999/1000"}}, 900, RangeAnswer::start_over},
        {206, {{"Content-Range", "bytes 18446744073709551716-999/1000"}}, 900, RangeAnswer::start_over},
        {206, {}, 900, RangeAnswer::start_over},
        {206, {{"Content-Range", "bytes 100-999/1000"}, {"Content-Range", "bytes 100-999/1000"}}, 900,
         RangeAnswer::start_over},
        {206, {{"Content-Range", "bytes 100-999/1000"}}, 5, RangeAnswer::start_over},
        {200, {}, 1000, RangeAnswer::whole_body},
        {416, {{"Content-Range", "bytes */1000"}}, 0, RangeAnswer::start_over},
        {503, {}, 0, RangeAnswer::other},
    };
    for (const auto& c : cases) {
        http::Response head;
        head.status = c.status;
        head.headers = c.headers;
        head.content_length = c.content_length;
        SCOPED_TRACE(c.headers.empty() ? std::to_string(c.status) : c.headers.front().value);
        EXPECT_EQ(judge_range_answer(head, 100, 1000), c.answer);
    }
}

// Bytes that differ along the file, so that a continuation joined at the
// wrong place cannot pass the checksum.
std::string varied_content(std::size_t size) {
    std::string out(size, '\0');
    std::uint32_t x = 2463534242u;
    for (auto& c : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return out;
}

constexpr std::uint64_t kLarge = (std::uint64_t{6} << 20) + 17;
constexpr std::uint64_t kCut = (std::uint64_t{5} << 19) + 123;  // 2.5 MiB and a bit
const std::string kFrom1 = "bytes=" + std::to_string(kCut) + "-";
const std::string kFrom2 = "bytes=" + std::to_string(2 * kCut) + "-";

struct ResumeCase {
    const char* name;
    std::uint64_t size;
    Ranges ranges;
    int cuts;  // transfers that the host closes after kCut bytes of their body
    std::vector<std::string> range_headers;  // of each request, in order ("": none)
    // Body bytes the host sent in all, when that is fixed (a refused body is
    // cut short at a moment of the client's choosing).
    std::optional<std::uint64_t> bytes_sent;
    friend void PrintTo(const ResumeCase& c, std::ostream* os) { *os << c.name; }
};

class ResumedDownload : public testing::InstallFixture, public ::testing::WithParamInterface<ResumeCase> {
protected:
    std::vector<std::string> retries() const {
        std::vector<std::string> out;
        for (const auto& d : details()) {
            if (d.starts_with("Переподключение")) out.push_back(d);
        }
        return out;
    }
    std::vector<std::string> files_in(const std::filesystem::path& folder) const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
        return out;
    }
};

TEST_P(ResumedDownload, ACutTransferEndsWithTheFileTheManifestDescribes) {
    const auto& c = GetParam();
    const std::string content = varied_content(c.size);
    auto url = host.add("/f/pack.zip", content);
    host.answer_ranges("/f/pack.zip", c.ranges);
    host.cut_after("/f/pack.zip", kCut, c.cuts);
    auto item = job("resourcepacks/pack.zip", url, FakeFileHost::sha256(content));
    item.size = c.size;

    auto counters = download_manifest_files(*app, *app->client, {item}, assembly_plan);

    EXPECT_EQ(counters.downloaded, 1u);
    EXPECT_TRUE(read_file(item.target_path) == content) << "the file in place is not the manifest's";
    std::vector<std::string> sent_ranges;
    for (const auto& r : host.server().requests_to("/f/pack.zip")) sent_ranges.push_back(r.header("Range"));
    EXPECT_EQ(sent_ranges, c.range_headers);
    if (c.bytes_sent) {
        EXPECT_EQ(host.bytes_sent("/f/pack.zip"), *c.bytes_sent);
    }
    // Only the cut transfers cost an attempt; starting over happens within one.
    EXPECT_EQ(retries().size(), static_cast<std::size_t>(c.cuts));
    EXPECT_EQ(files_in(games / "resourcepacks"), std::vector<std::string>{"pack.zip"});
}

INSTANTIATE_TEST_SUITE_P(
    ServerBehaviours, ResumedDownload,
    ::testing::Values(
        // The retry asks for the rest and the host sends only the rest.
        ResumeCase{"ranges_honoured", kLarge, Ranges::honoured, 1, {"", kFrom1}, kLarge},
        ResumeCase{"continued_twice", kLarge, Ranges::honoured, 2, {"", kFrom1, kFrom2}, kLarge},
        // The whole body in a 200 replaces the partial file.
        ResumeCase{"range_ignored", kLarge, Ranges::ignored, 1, {"", kFrom1}, kCut + kLarge},
        // A 206 that is not the rest, and a 416, start over without the range.
        ResumeCase{"wrong_content_range", kLarge, Ranges::wrong_range, 1, {"", kFrom1, ""}, std::nullopt},
        ResumeCase{"range_unsatisfiable", kLarge, Ranges::unsatisfiable, 1, {"", kFrom1, ""}, kCut + kLarge},
        // Below the threshold a retry fetches the whole file again.
        ResumeCase{"small_file", kResumeThreshold - 1, Ranges::honoured, 1, {"", ""}, kCut + kResumeThreshold - 1}),
    [](const ::testing::TestParamInfo<ResumeCase>& info) { return std::string(info.param.name); });

using ResumedDownloadFile = ResumedDownload;

TEST_F(ResumedDownloadFile, AJoinedFileThatFailsItsChecksumIsRefusedAndFetchedWhole) {
    // The host's file changes between the cut transfer and the retry: the
    // joined file is wrong, so it is refused and the last attempt starts from
    // zero.
    const std::string before = varied_content(kLarge);
    std::string after = before;
    after[0] = static_cast<char>(after[0] ^ 0x5a);
    auto url = host.add("/f/pack.zip", after);
    host.corrupt("/f/pack.zip", before, 1);
    host.cut_after("/f/pack.zip", kCut, 1);
    auto item = job("pack.zip", url, FakeFileHost::sha256(after));
    item.size = kLarge;
    games.write("pack.zip", "the old pack");

    download_manifest_files(*app, *app->client, {item}, assembly_plan);

    EXPECT_TRUE(read_file(item.target_path) == after);
    std::vector<std::string> sent_ranges;
    for (const auto& r : host.server().requests_to("/f/pack.zip")) sent_ranges.push_back(r.header("Range"));
    EXPECT_EQ(sent_ranges, (std::vector<std::string>{"", kFrom1, ""}));
    EXPECT_EQ(retries().size(), 2u);
}

TEST_F(ResumedDownloadFile, AStopDuringTheContinuationLeavesNothingBehind) {
    const std::string content = varied_content(kLarge);
    auto url = host.add("/f/pack.zip", content);
    host.cut_after("/f/pack.zip", kCut, 1);
    host.stall("/f/pack.zip", 1);
    auto item = job("packs/pack.zip", url, FakeFileHost::sha256(content));
    item.size = kLarge;
    auto timings = fast;
    timings.stall_timeout = 0s;
    std::stop_source stop;
    std::jthread stopper([&] {
        while (host.count("/f/pack.zip") < 2) std::this_thread::sleep_for(5ms);
        stop.request_stop();
    });
    EXPECT_THROW(download_manifest_files(*app, *app->client, {item},
                                         {.phase = InstallPhase::assembly_files, .timings = timings,
                                          .stop = stop.get_token()}),
                 Error);
    EXPECT_EQ(host.server().requests_to("/f/pack.zip").back().header("Range"), kFrom1);
    EXPECT_TRUE(files_in(games / "packs").empty()) << "a partial file was left behind";
}

}  // namespace
}  // namespace vellora::services::launcher_install
