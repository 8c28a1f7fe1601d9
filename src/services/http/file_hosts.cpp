/*
 * Lists the addresses a file can be fetched from and tracks how each host fares, so that later
 * lists put hosts set aside last. The `host` string of a FileSource is the key for the host
 * records, so callers must pass it back unchanged. One mutex guards those records and the running
 * transfers. A HostTransfer registers itself on construction and unregisters on destruction, so
 * its FileHosts must outlive it.
 */
#include "services/http/file_hosts.hpp"

#include <algorithm>

#include <fmt/ranges.h>

#include "core/strings.hpp"
#include "services/http/client.hpp"
#include "storage/log.hpp"

namespace vellora::services::http {
namespace {

// "scheme://authority" of an address, or the address when it has none.
std::string origin_of(const std::string& url) {
    auto scheme_end = url.find("://");
    if (scheme_end == std::string::npos) return url;
    auto end = url.find_first_of("/?#", scheme_end + 3);
    return url.substr(0, end);
}

// Accepts lower case only, so the caller lowers the hash first.
bool is_sha256_hex(std::string_view text) {
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

std::vector<FileSource> file_sources(const std::string& url, const std::string& sha256,
                                     const std::vector<config::FileMirror>& mirrors) {
    std::vector<FileSource> sources{{.url = url, .host = origin_of(url), .mirror = false}};
    if (mirrors.empty()) return sources;
    const auto parts = parse_url(url);
    const std::string hash = to_lower_ascii(sha256);
    for (const auto& mirror : mirrors) {
        std::string address;
        if (mirror.objects) {
            if (!is_sha256_hex(hash)) continue;
            address = mirror.base + "/" + config::object_path(hash);
        } else {
            // An address that doesn't parse loses only the mirrors that reuse its path; the
            // objects layout needs just the hash.
            if (!parts) continue;
            address = mirror.base + parts->path + (parts->query.empty() ? "" : "?" + parts->query);
        }
        sources.push_back({.url = std::move(address), .host = mirror.base, .mirror = true});
    }
    return sources;
}

void HostFailures::add(const std::string& host, const Error& error) {
    reasons_.push_back(fmt::format("{} ({})", host, error.chain_text()));
    kind_ = error.kind();
}

Error HostFailures::error(std::string_view what) const {
    return Error(kind_, fmt::format("{} from any host: {}", what, fmt::join(reasons_, "; ")));
}

FileHosts::FileHosts(std::vector<config::FileMirror> mirrors) : mirrors_(std::move(mirrors)) {}

std::vector<FileSource> FileHosts::sources(const std::string& url, const std::string& sha256) const {
    auto sources = file_sources(url, sha256, mirrors_);
    // The partition is stable, so both groups keep the order of file_sources and no source is
    // dropped. `set_aside` locks mutex_ for each source, so it must not be held here.
    std::stable_partition(sources.begin(), sources.end(), [&](const FileSource& s) { return !set_aside(s.host); });
    return sources;
}

std::chrono::milliseconds FileHosts::stall_limit(const std::string& host, std::chrono::milliseconds stall,
                                                 std::chrono::milliseconds first_byte) const {
    std::lock_guard lock(mutex_);
    auto it = hosts_.find(host);
    if ((it != hosts_.end() && it->second.answered) || first_byte.count() <= 0) return stall;
    // A `stall` of zero counts as no limit, leaving `first_byte` alone; 30 s and 5 s give 5 s.
    return stall.count() > 0 ? std::min(stall, first_byte) : first_byte;
}

void FileHosts::answered(const std::string& host) {
    std::lock_guard lock(mutex_);
    hosts_[host].answered = true;
}

void FileHosts::served(const std::string& host, std::uint64_t bytes) {
    std::lock_guard lock(mutex_);
    Host& h = hosts_[host];
    h.answered = true;
    // Only a served file ends the run of failures; `answered` does not, so a host that sends heads
    // but fails its bodies still reaches the limit.
    h.failures_in_a_row = 0;
    ++h.files;
    h.bytes += bytes;
}

bool FileHosts::failed(const std::string& host, bool stalled) {
    std::lock_guard lock(mutex_);
    Host& h = hosts_[host];
    ++h.failures;
    ++h.failures_in_a_row;
    // Plain failures one and two return false and the third sets the host aside. A host already
    // set aside returns false, so true comes once per host.
    if (h.set_aside || (!stalled && h.failures_in_a_row < kSetAsideAfter)) return false;
    h.set_aside = true;
    log_debugf("file host set aside for the rest of this install host={} failures={} stalled={}", host, h.failures,
               stalled);
    // Its other transfers would stall as well: they move on now. Without
    // mirrors there is nowhere to move to, and the transfers are left be.
    if (stalled && !mirrors_.empty()) {
        // request_stop runs the token's callbacks on this thread with mutex_ held, so they must
        // not call into FileHosts.
        for (auto& [number, transfer] : transfers_) {
            if (transfer.host == host) transfer.stop.request_stop();
        }
    }
    return true;
}

std::uint64_t FileHosts::started(const std::string& host, std::stop_source transfer) {
    std::lock_guard lock(mutex_);
    const std::uint64_t number = next_transfer_++;
    transfers_.emplace(number, Transfer{.host = host, .stop = std::move(transfer)});
    return number;
}

void FileHosts::finished(std::uint64_t transfer) {
    std::lock_guard lock(mutex_);
    transfers_.erase(transfer);
}

// Member order matters: `stop_` must exist before `forward_` copies it, because an `outer` already
// stopped fires the callback during construction.
HostTransfer::HostTransfer(FileHosts& hosts, const std::string& host, const std::stop_token& outer)
    : hosts_(hosts), outer_(outer), forward_(outer, Forward{stop_}), number_(hosts.started(host, stop_)) {}

HostTransfer::~HostTransfer() { hosts_.finished(number_); }

bool FileHosts::set_aside(const std::string& host) const {
    std::lock_guard lock(mutex_);
    auto it = hosts_.find(host);
    return it != hosts_.end() && it->second.set_aside;
}

void FileHosts::log_served(std::string_view what) const {
    std::lock_guard lock(mutex_);
    for (const auto& [host, h] : hosts_) {
        log_debugf("file host served {} host={} files={} bytes={} failures={} set_aside={}", what, host, h.files,
                   h.bytes, h.failures, h.set_aside);
    }
}

}  // namespace vellora::services::http
