#include "services/launcher_install/download.hpp"

#include <algorithm>
#include <exception>

#include "core/error.hpp"
#include "core/parallel.hpp"
#include "core/sha256.hpp"
#include "core/strings.hpp"
#include "core/tasks.hpp"
#include "platform/file_stamp.hpp"
#include "services/launcher/transfer_progress.hpp"
#include "services/launcher_install/resume.hpp"
#include "services/launcher_install/verified_file.hpp"
#include "services/launcher_manifest/file_hash.hpp"
#include "state/app_state.hpp"
#include "storage/log.hpp"

namespace vellora::services::launcher_install {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A file whose stamp the index recorded with this checksum, taken without
// reading it. Costs one lstat and a lookup, so the phase does these itself
// before any worker starts.
std::optional<ManifestWorkResult> taken_on_index(const ManifestWorkItem& job, VerifiedIndex& index,
                                                const platform::FileStamp& stamp) {
    if (!index.confirm(job.target_path, job.sha256, stamp)) return std::nullopt;
    return ManifestWorkResult{.relative_path = job.relative_path,
                              .speed = std::nullopt,
                              .downloaded = false,
                              .from_index = true,
                              .bytes = stamp.size};
}

std::optional<ManifestWorkResult> reuse_on_index(const ManifestWorkItem& job, VerifiedIndex& index) {
    if (job.sha256.empty()) return std::nullopt;
    auto stamp = platform::regular_file_stamp(job.target_path);
    if (!stamp) return std::nullopt;
    return taken_on_index(job, index, *stamp);
}

std::optional<ManifestWorkResult> try_reuse(const ManifestWorkItem& job, Clock::time_point started,
                                            VerifiedIndex* index) {
    if (job.sha256.empty()) return std::nullopt;
    // Only a regular file under the target's own name is reused: a link's
    // target can change without the link changing, so a link (even to a
    // right copy) is replaced by the file itself.
    auto stamp = platform::regular_file_stamp(job.target_path);
    if (!stamp) return std::nullopt;
    if (index) {
        if (auto taken = taken_on_index(job, *index, *stamp)) return taken;
    }
    try {
        auto [actual, size] = launcher_manifest::sha256_file_hex_and_size(job.target_path);
        if (actual != job.sha256) {
            log_debugf("manifest file hash mismatch path={} url={} expected={} actual={}", job.relative_path, job.url,
                       job.sha256, actual);
            return std::nullopt;
        }
        // The stamp from before the read: a change while hashing moved it.
        if (index) index->record(job.target_path, job.sha256, *stamp);
        return ManifestWorkResult{.relative_path = job.relative_path,
                                  .speed = launcher::speed_text(size, Clock::now() - started),
                                  .downloaded = false,
                                  .bytes = size};
    } catch (const std::exception& e) {
        log_manifest_download_failure(fmt::format("hash check failed: {}", chain_text(e)), job.relative_path, job.url);
        return std::nullopt;
    }
}

// The first value of a header, "" when absent: for the log.
std::string header_value(const http::Response& response, std::string_view name) {
    for (const auto& h : response.headers) {
        if (to_lower_ascii(h.name) == name) return h.value;
    }
    return {};
}

// What a job keeps from one attempt to the next: the temporary file with the
// bytes received so far (continued by the next attempt when the job is
// resumable), and whether the server may still be asked for a range.
struct JobDownload {
    VerifiedFileWriter writer;
    // Cleared once the server answered a range wrongly: it is not asked again.
    bool ranges_usable = true;
};

// One request to `source` streamed into `writer`, asking for the bytes from
// `offset` on when it is not zero; `answer` says what the server made of
// that range. Throws Error whose message is the attempt's failure reason,
// except for an answer to start over, which the caller handles.
http::Response request_body(const http::Client& client, const ManifestWorkItem& job, const http::FileSource& source,
                            std::chrono::milliseconds stall, std::stop_token stop, http::FileHosts& hosts,
                            VerifiedFileWriter& writer, std::uint64_t offset, RangeAnswer& answer) {
    StreamOutcome outcome;
    const std::string& url = source.url;
    const http::HostTransfer transfer(hosts, source.host, stop);
    // Any size: the file is checked against its hash before it is used.
    auto request = http::Request::get(url)
                       .header("Accept", "*/*")
                       .with_stop(transfer.token())
                       .bounded_by(http::BodyBound::none)
                       .within_cap();
    request.stall_timeout = stall;
    http::Sink sink = writer.sink(outcome);
    sink.start = [&, plain = sink.start](const http::Response& head) {
        if (head.success()) hosts.answered(source.host);
        return plain(head);
    };
    answer = RangeAnswer::other;
    if (offset > 0) {
        request.header("Range", fmt::format("bytes={}-", offset));
        sink.start = [&, plain = sink.start](const http::Response& head) {
            answer = judge_range_answer(head, offset, job.size);
            if (answer == RangeAnswer::start_over) {
                outcome.head_seen = true;
                return false;
            }
            if (answer == RangeAnswer::whole_body) writer.restart();
            return plain(head);
        };
    }
    http::Response response;
    try {
        response = client.stream(request, sink);
    } catch (const std::exception& e) {
        if (stop.stop_requested()) throw Error(ErrorKind::cancelled, "download cancelled");
        if (outcome.file_error) {
            throw Error(outcome.file_error->kind(), fmt::format("finalize failed path={} url={} reason={}", job.relative_path, url, outcome.file_error->message()));
        }
        if (transfer.moved_away()) {
            fail(ErrorKind::network_stalled, "moved away from {} after it stalled path={} url={}", source.host,
                 job.relative_path, url);
        }
        if (outcome.head_seen) {
            throw Error(kind_of(e), fmt::format("failed to read response body path={} url={} reason={}", job.relative_path, url, outer_message(e)));
        }
        throw Error(kind_of(e), fmt::format("request failed path={} url={} reason={}", job.relative_path, url, outer_message(e)));
    }
    if (outcome.file_error) {
        throw Error(outcome.file_error->kind(), fmt::format("finalize failed path={} url={} reason={}", job.relative_path, url, outcome.file_error->message()));
    }
    if (answer == RangeAnswer::start_over) return response;
    if (!response.success()) {
        fail(ErrorKind::http_status, "http status {} while downloading path={} url={}", response.status_text(), job.relative_path, url);
    }
    return response;
}

// One attempt from `source`; returns the bytes of the file put in place, or
// throws Error whose message is the attempt's failure reason. A resumable
// job whose previous attempt broke off continues its file (from any host:
// the whole is checked by its hash); any other starts afresh.
std::uint64_t download_attempt(const http::Client& client, const ManifestWorkItem& job, const http::FileSource& source,
                               std::chrono::milliseconds stall, std::stop_token stop, http::FileHosts& hosts,
                               JobDownload& download) {
    VerifiedFileWriter& writer = download.writer;
    std::uint64_t offset = 0;
    if (download.ranges_usable && resumable(job) && writer.size() > 0 && writer.size() < job.size &&
        writer.can_continue()) {
        offset = writer.size();
        log_debugf("resuming path={} url={} at byte {} of {}", job.relative_path, source.url, offset, job.size);
    } else {
        writer.restart();
    }
    RangeAnswer answer = RangeAnswer::other;
    auto response = request_body(client, job, source, stall, stop, hosts, writer, offset, answer);
    if (answer == RangeAnswer::start_over) {
        // The server cannot be trusted with ranges; this attempt fetches the
        // whole file instead, as a server without ranges is no transient fault.
        log_debugf("range refused status={} content-range={} path={} url={}; starting over", response.status,
                   header_value(response, "content-range"), job.relative_path, source.url);
        download.ranges_usable = false;
        writer.restart();
        request_body(client, job, source, stall, stop, hosts, writer, 0, answer);
    }
    try {
        writer.commit(job.relative_path, job.sha256);
    } catch (const Error& e) {
        throw Error(e.kind(), fmt::format("finalize failed path={} url={} reason={}", job.relative_path, source.url, e.message()));
    }
    return writer.size();
}

// One job brought into place: reused when present and right, else
// downloaded with up to `timings.attempts` attempts. An attempt tries the
// job's hosts in turn until one delivers the right file; each attempt but
// the last that every host failed is reported as a retry at the phase's
// start. A host is given the first-byte limit only while another host and
// another attempt remain.
ManifestWorkResult process_manifest_work_item(const http::Client& client, const PhaseReporter& progress,
                                              const ManifestWorkItem& job, const DownloadTimings& timings,
                                              std::stop_token stop, VerifiedIndex* index, http::FileHosts& hosts) {
    auto started = Clock::now();
    if (auto reused = try_reuse(job, started, index)) return *reused;

    JobDownload download{.writer = VerifiedFileWriter(job.target_path, temporary_download_prefix(job))};
    std::optional<Error> last_reason;
    http::HostFailures failures;  // each host's reason in the last attempt
    for (unsigned attempt = 1; attempt <= timings.attempts; ++attempt) {
        const auto sources = hosts.sources(job.url, job.sha256);
        failures.clear();
        for (const auto& source : sources) {
            if (stop.stop_requested()) throw Error(ErrorKind::cancelled, "download cancelled");
            const bool may_move_on = sources.size() > 1 && attempt < timings.attempts;
            const auto stall = may_move_on ? hosts.stall_limit(source.host, timings.stall_timeout,
                                                               timings.first_byte_timeout)
                                           : std::chrono::milliseconds(timings.stall_timeout);
            try {
                std::uint64_t bytes = download_attempt(client, job, source, stall, stop, hosts, download);
                hosts.served(source.host, bytes);
                // Verified against job.sha256 as it was written; the folder's lock
                // keeps other writers away between the rename and this stamp.
                if (index && !job.sha256.empty()) {
                    if (auto stamp = platform::regular_file_stamp(job.target_path)) {
                        index->record(job.target_path, job.sha256, *stamp);
                    }
                }
                if (source.mirror) log_debugf("downloaded from mirror path={} url={}", job.relative_path, source.url);
                return ManifestWorkResult{.relative_path = job.relative_path,
                                          .speed = launcher::speed_text(bytes, Clock::now() - started),
                                          .downloaded = true,
                                          .bytes = bytes,
                                          .mirror = source.mirror ? source.host : std::string()};
            } catch (const Error& e) {
                if (stop.stop_requested()) throw Error(ErrorKind::cancelled, "download cancelled");
                last_reason = Error(e.kind(), e.message());
                hosts.failed(source.host, e.kind() == ErrorKind::network_stalled);
                failures.add(source.host, *last_reason);
            }
            log_manifest_download_failure(last_reason->message(), job.relative_path, source.url);
        }
        if (attempt < timings.attempts) {
            progress.report(
                fmt::format("Переподключение... попытка {}/{}: {}", attempt + 1, timings.attempts, job.relative_path));
            if (!sleep_for(timings.retry_step * attempt, stop)) throw Error(ErrorKind::cancelled, "download cancelled");
        }
    }
    if (failures.size() > 1) throw failures.error(fmt::format("failed to download path={}", job.relative_path));
    if (last_reason) throw *last_reason;
    fail("failed to download path={} url={} after {} attempts", job.relative_path, job.url, timings.attempts);
}

Error phase_cancelled(const PhaseSpan& span) {
    return Error(ErrorKind::cancelled, fmt::format("download phase {} cancelled", span.name));
}

// Counts the phase's finished files and reports each to the player, on the
// thread that runs the phase.
class PhaseTally {
public:
    PhaseTally(const PhaseReporter& progress, const std::vector<ManifestWorkItem>& jobs)
        : progress_(progress), total_(jobs.size()) {
        // Bytes are reported only when the manifest sizes every file: a
        // partial total would make the time left meaningless.
        const bool sizes_known = std::all_of(jobs.begin(), jobs.end(), [](const auto& job) { return job.size > 0; });
        if (sizes_known) {
            for (const auto& job : jobs) bytes_total_ += job.size;
        }
    }

    const PhaseCounters& counters() const { return counters_; }

    void add(const ManifestWorkResult& result) {
        ++completed_;
        count(result);
        bytes_done_ += result.bytes;
        if (result.downloaded) rate_.add(result.bytes);
        // By bytes where the manifest sizes every file: a thousand small
        // files must not fill the bar while one large one is still to come.
        const std::uint8_t percent = bytes_total_ > 0 ? progress_.percent(bytes_done_, std::max(bytes_total_, bytes_done_))
                                                      : progress_.percent(completed_, total_);
        // Files taken on the index's word finish thousands a second: one
        // record each would cost more (a log line, four events) than the
        // files themselves, so they report only when the percentage moves.
        if (result.from_index && completed_ < total_ && percent == last_percent_) return;
        last_percent_ = percent;
        auto detail = fmt::format("{} {}/{}: {}", result.downloaded ? "Скачано" : "Проверено", completed_, total_,
                                  result.relative_path);
        if (!result.mirror.empty()) detail += fmt::format(" (с зеркала {})", result.mirror);
        auto record = progress_.record(percent, std::move(detail));
        // The phase's speed, over every file its workers fetch at once.
        record.speed = rate_.text();
        record.bytes_per_second = rate_.per_second();
        if (bytes_total_ > 0) {
            // A manifest may understate a size; the total never reads below what is done.
            record.bytes_done = bytes_done_;
            record.bytes_total = std::max(bytes_total_, bytes_done_);
        }
        progress_.emit(record);
    }

private:
    void count(const ManifestWorkResult& result) {
        if (result.downloaded) {
            ++counters_.downloaded;
            if (completed_ % 25 == 0 || completed_ == total_) {
                log_debugf("downloaded file {}/{} path={}", completed_, total_, result.relative_path);
            }
            return;
        }
        ++counters_.reused;
        if (result.from_index) {
            ++counters_.from_index;
        } else {
            ++counters_.hashed;
            counters_.hashed_bytes += result.bytes;
        }
        if (completed_ % 100 == 0 || completed_ == total_) {
            log_debugf("reused file {}/{} path={}", completed_, total_, result.relative_path);
        }
    }

    const PhaseReporter& progress_;
    const std::uint64_t total_;
    PhaseCounters counters_;
    std::uint64_t completed_ = 0;
    std::uint64_t bytes_total_ = 0;
    std::uint64_t bytes_done_ = 0;
    std::optional<std::uint8_t> last_percent_;
    launcher::TransferRate rate_;
};

// The files the index vouches for are taken here, before any worker
// starts: handing each to a worker and back would cost more than the
// lstat that decides it. Returns the jobs left for the workers.
std::vector<std::size_t> take_vouched_files(const std::vector<ManifestWorkItem>& jobs, const DownloadPlan& plan,
                                            PhaseTally& tally) {
    std::vector<std::size_t> pending;
    pending.reserve(jobs.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (plan.stop.stop_requested()) throw phase_cancelled(phase_span(plan.phase));
        auto taken = plan.index ? reuse_on_index(jobs[i], *plan.index) : std::nullopt;
        if (taken) {
            tally.add(*taken);
        } else {
            pending.push_back(i);
        }
    }
    return pending;
}

// Brings the `pending` jobs into place on the phase's workers, counting
// each as it finishes; the first failure stops the others and is thrown.
void download_pending(const http::Client& client, const PhaseReporter& progress,
                      const std::vector<ManifestWorkItem>& jobs, const std::vector<std::size_t>& pending,
                      const DownloadPlan& plan, http::FileHosts& hosts, PhaseTally& tally) {
    const unsigned limit = plan.timings.workers > 0 ? plan.timings.workers : install_worker_count();
    log_debugf("download_manifest_files phase={} total={} from_index={} workers={}", progress.span().name,
               jobs.size(), tally.counters().from_index, std::min<std::size_t>(pending.size(), limit));
    std::vector<std::optional<ManifestWorkResult>> results(pending.size());
    auto finished = [&](std::size_t i) {
        tally.add(*results[i]);
        results[i].reset();
    };
    auto work = [&](std::size_t i, std::stop_token stop) {
        results[i] = process_manifest_work_item(client, progress, jobs[pending[i]], plan.timings, stop, plan.index,
                                                hosts);
    };
    if (!parallel_for(pending.size(), {.workers = limit, .stop = plan.stop, .on_done = finished}, work)) {
        throw phase_cancelled(progress.span());
    }
}

}  // namespace

fs::path temporary_download_prefix(const ManifestWorkItem& job) {
    std::string tag = sha256_hex(job.relative_path).substr(0, 8);
    // Joined as paths: on Windows a path made from narrow text reads it in
    // the C runtime's locale, which garbled names outside ASCII.
    fs::path name = job.target_path.stem();
    name += "." + tag;
    return job.target_path.parent_path() / name;
}

void finalize_manifest_download(const fs::path& target, const std::string& name, const std::string& expected,
                                const std::string& bytes) {
    ManifestWorkItem job{.relative_path = name, .target_path = target, .url = {}, .sha256 = expected, .size = 0};
    VerifiedFileWriter writer(target, temporary_download_prefix(job));
    writer.open();
    writer.write(bytes);
    writer.commit(name, expected);
}

void log_manifest_download_failure(const std::string& reason, const std::string& path, const std::string& url) {
    log_debugf("manifest file failed to download reason={} path={} url={}", reason, path, url);
}

PhaseCounters download_manifest_files(state::AppState& app, const http::Client& client,
                                      const std::vector<ManifestWorkItem>& jobs, const DownloadPlan& plan) {
    const PhaseReporter progress(app, plan.phase);
    const std::string_view phase = progress.span().name;
    auto phase_started = Clock::now();
    if (jobs.empty()) {
        log_debugf("download_manifest_files phase={} total=0 duration=0.00s", phase);
        return {};
    }
    PhaseTally tally(progress, jobs);
    auto pending = take_vouched_files(jobs, plan, tally);
    std::optional<http::FileHosts> own_hosts;
    if (!plan.hosts) own_hosts.emplace(client.mirrors());
    http::FileHosts& hosts = plan.hosts ? *plan.hosts : *own_hosts;
    try {
        download_pending(client, progress, jobs, pending, plan, hosts, tally);
    } catch (...) {
        if (own_hosts) own_hosts->log_served(fmt::format("phase={}", phase));
        throw;
    }
    if (own_hosts) own_hosts->log_served(fmt::format("phase={}", phase));

    const PhaseCounters& counters = tally.counters();
    double duration = seconds_since(phase_started);
    log_debugf(
        "download_manifest_files complete phase={} total={} downloaded={} reused={} from_index={} hashed={} "
        "hashed_bytes={} duration={:.2f}s",
        phase, jobs.size(), counters.downloaded, counters.reused, counters.from_index, counters.hashed,
        counters.hashed_bytes, duration);
    log_debugf("download_manifest_files phase={} finished in {:.2f}s", phase, duration);
    return counters;
}

}  // namespace vellora::services::launcher_install
