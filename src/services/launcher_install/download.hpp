#pragma once
// The download phase: every job's file brought into place on at most
// `install_worker_count()` threads. A present regular file with the expected
// SHA-256 is reused (without reading it when the verified-file index vouches
// for it); anything else is streamed into a temporary file while hashed,
// verified and renamed into place, with up to three attempts per job; a retry
// of a large file continues what the failed attempt received (resume.hpp).
// With mirrors, an attempt tries the file's hosts in turn (file_hosts.hpp):
// a failure on one moves the file to the next at once, and only when every
// host failed does the job wait and try again.
// Every file verified is recorded in the index. The first failed job stops
// the others.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "services/http/client.hpp"
#include "services/http/file_hosts.hpp"
#include "services/launcher_install/phases.hpp"
#include "services/launcher_install/planning.hpp"
#include "services/launcher_install/verified_index.hpp"

namespace vellora::state {
class AppState;
}

namespace vellora::services::launcher_install {

struct DownloadTimings {
    unsigned attempts = 3;
    // Wait after failed attempt n: n × retry_step.
    std::chrono::milliseconds retry_step{900};
    // A transfer that moves no byte for this long fails its attempt.
    std::chrono::seconds stall_timeout{30};
    // The stall limit of a host that has not answered yet, while the file
    // has another host to move to.
    std::chrono::milliseconds first_byte_timeout{3000};
    // Parallel jobs; 0 means install_worker_count().
    unsigned workers = 0;
};

struct ManifestWorkResult {
    std::string relative_path;
    std::optional<std::string> speed;
    bool downloaded = false;
    bool from_index = false;  // reused unread: the index vouched for it
    std::uint64_t bytes = 0;  // size of the file in place
    std::string mirror;       // the mirror it came from; empty for its own address
};

struct PhaseCounters {
    std::uint64_t downloaded = 0;
    std::uint64_t reused = 0;
    // Of the reused files: taken on the index's word, and read and hashed.
    std::uint64_t from_index = 0;
    std::uint64_t hashed = 0;
    std::uint64_t hashed_bytes = 0;
};

// How one download phase runs.
struct DownloadPlan {
    // Which of the install's phases: its name in the log, its progress range.
    InstallPhase phase = InstallPhase::assembly_files;
    DownloadTimings timings;
    std::stop_token stop;
    // Files it vouches for are reused unread, and every file verified is
    // recorded in it; without one every present file is hashed.
    VerifiedIndex* index = nullptr;
    // The install's hosts; without them the phase keeps its own, from the
    // client's mirrors, and logs what each served.
    http::FileHosts* hosts = nullptr;
};

// Emits one progress record of the plan's phase per finished job (and the
// retry records of its jobs; a file the index vouched for only when it
// moves the percentage or is the last), with the phase's bytes done and in
// all when the manifest gives sizes; fails with the first failing job's
// error.
PhaseCounters download_manifest_files(state::AppState& app, const http::Client& client,
                                      const std::vector<ManifestWorkItem>& jobs, const DownloadPlan& plan = {});

// The temporary files of a job, next to its target, are
// "<stem>.<first 8 hex digits of SHA-256 of relative_path>.<8 random hex>.download";
// this returns the path up to the random part. The hash keeps two jobs of one
// phase apart ("a.json" and "a.toml"), the random part two writers of one job
// (a second install, a killed one's leftover), and the pattern lets the next
// install recognise and remove what a killed one left
// (remove_leftover_downloads, cleanup.hpp).
std::filesystem::path temporary_download_prefix(const ManifestWorkItem& job);

// Writes `bytes` to the job's temporary file, verifies it against
// `expected` (when not empty) and renames it over `target`.
void finalize_manifest_download(const std::filesystem::path& target, const std::string& name,
                                const std::string& expected, const std::string& bytes);

void log_manifest_download_failure(const std::string& reason, const std::string& path, const std::string& url);

}  // namespace vellora::services::launcher_install
