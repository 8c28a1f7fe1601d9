/*
 * Remembers between installs which files were verified, so that an unchanged one need not be
 * hashed again. load() parses the stored text into loaded_, which lookups then read without a lock
 * because nothing changes it afterwards. confirm() and record() collect this install's results in
 * verified_, which the mutex guards. save() combines the two maps and writes them only when the
 * result differs from loaded_. Trouble with the index file leads to an empty index or a log line,
 * so it costs time but does not stop the install.
 */
#include "services/launcher_install/verified_index.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fstream>
#include <vector>

#include "core/error.hpp"
#include "storage/log.hpp"
#include "storage/storage.hpp"
#include "platform/utf8_path.hpp"

namespace vellora::services::launcher_install {
namespace fs = std::filesystem;

namespace {

// Far above any assembly's index (a few hundred bytes a file); a bigger file
// is not ours to read into memory.
constexpr std::uintmax_t kMaxIndexBytes = 64ull << 20;

// Lower-case digits only: hashes are compared as plain strings, so one spelling has to hold
// throughout. record() drops a hash written in upper case.
bool is_sha256_hex(std::string_view text) {
    auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    return text.size() == 64 && std::all_of(text.begin(), text.end(), hex);
}

// Reads one number ending at a space; false when the field is anything else.
template <typename T>
bool take_number(std::string_view& line, T& out) {
    // A space at position 0 means an empty field, so two spaces in a row are refused. On success
    // the number and its space are cut off and the line starts at the next field; on failure it is
    // left as it was.
    auto space = line.find(' ');
    if (space == std::string_view::npos || space == 0) return false;
    auto [end, ec] = std::from_chars(line.data(), line.data() + space, out);
    if (ec != std::errc() || end != line.data() + space) return false;
    line.remove_prefix(space + 1);
    return true;
}

std::optional<VerifiedIndex::Entry> parse_line(std::string_view line, std::string& key) {
    VerifiedIndex::Entry entry;
    // 64 hash digits and one space make the 65 characters; the size test comes first so that
    // line[64] exists.
    if (line.size() < 65 || line[64] != ' ' || !is_sha256_hex(line.substr(0, 64))) return std::nullopt;
    entry.sha256 = std::string(line.substr(0, 64));
    line.remove_prefix(65);
    auto& s = entry.stamp;
    // The order must be the one serialize() writes. The path comes last and takes the rest of the
    // line, so it may contain spaces; a line that ends after the volume has no path and is
    // refused.
    if (!take_number(line, s.size) || !take_number(line, s.modified_ns) || !take_number(line, s.changed_ns) ||
        !take_number(line, s.file) || !take_number(line, s.volume) || line.empty()) {
        return std::nullopt;
    }
    key = std::string(line);
    return entry;
}

std::optional<std::string> read_whole(const fs::path& file, std::string& why) {
    std::error_code ec;
    auto size = fs::file_size(file, ec);
    if (ec) {
        why = ec.message();
        return std::nullopt;
    }
    // Checked before the string is allocated, so an oversized file costs no memory.
    if (size > kMaxIndexBytes) {
        why = fmt::format("{} bytes, more than an index holds", size);
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::string text(static_cast<std::size_t>(size), '\0');
    // A file that shrank after its size was taken gives a short read, which sets the stream's fail
    // state and is refused here.
    if (!in || !in.read(text.data(), static_cast<std::streamsize>(text.size()))) {
        why = "read failed";
        return std::nullopt;
    }
    return text;
}

// storage::write_file_atomically writes "<file>.<random>.tmp" and renames it;
// a writer killed in between leaves one behind.
void remove_leftover_temporaries(const fs::path& file) {
    // The dot closes the name: for "a.index" the prefix "a.index." matches "a.index.x1.tmp" but
    // neither "a.index2.x1.tmp" nor the index itself.
    std::string prefix = platform::path_text(file.filename()) + ".";
    std::error_code ec;
    // The error_code forms keep a missing or unreadable folder from throwing; the loop just ends
    // and leftovers stay for a later load.
    for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = platform::path_text(it->path().filename());
        if (name.size() > prefix.size() && name.starts_with(prefix) && name.ends_with(".tmp")) {
            std::error_code removed;
            fs::remove(it->path(), removed);
        }
    }
}

}  // namespace

VerifiedIndex::VerifiedIndex(fs::path file, fs::path base) : file_(std::move(file)), base_(std::move(base)) {}

// Written out because a std::mutex cannot be moved: the new object gets its own. The source is not
// locked, so an index may be moved only before other threads use it.
VerifiedIndex::VerifiedIndex(VerifiedIndex&& other) noexcept
    : file_(std::move(other.file_)),
      base_(std::move(other.base_)),
      loaded_(std::move(other.loaded_)),
      verified_(std::move(other.verified_)) {}

// loaded_ stays empty, which alone makes unchanged() and confirm() answer false for every file.
VerifiedIndex VerifiedIndex::fresh(fs::path file, fs::path base) {
    return VerifiedIndex(std::move(file), std::move(base));
}

VerifiedIndex VerifiedIndex::load(fs::path file, fs::path base) {
    VerifiedIndex index(std::move(file), std::move(base));
    remove_leftover_temporaries(index.file_);
    // The index's own change time is when it was last renamed into place:
    // entries not older than that may hide a change made in the same tick.
    auto own = platform::regular_file_stamp(index.file_);
    if (!own) {
        log_debugf("verified index absent path={}", platform::path_text(index.file_));
        return index;
    }
    const auto started = std::chrono::steady_clock::now();
    std::string why;
    auto text = read_whole(index.file_, why);
    auto entries = text ? parse(*text) : std::nullopt;
    if (!entries) {
        log_debugf("verified index ignored path={} reason={}", platform::path_text(index.file_),
                   text ? "not an index of this format version" : why);
        return index;
    }
    // An index changed at 500 keeps an entry changed at 499 and drops one at 500 or later. A
    // dropped entry is missing from loaded_, so once its file is verified again save() sees a
    // difference and rewrites the index; the newer change time then lets the next load keep the
    // entry.
    std::size_t racy =
        std::erase_if(*entries, [&](const auto& e) { return e.second.stamp.changed_ns >= own->changed_ns; });
    index.loaded_ = std::move(*entries);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    log_debugf("verified index loaded path={} entries={} too_recent={} in {:.1f}ms", platform::path_text(index.file_),
               index.loaded_.size(), racy, ms);
    return index;
}

// Works on the path text alone, without touching the disk. With base /g, /g/mods/a.jar gives
// "mods/a.jar", while /x/a.jar gives "../x/a.jar" and so an empty key, which callers take as not
// indexed.
std::string VerifiedIndex::key_of(const fs::path& path) const {
    fs::path relative = path.lexically_relative(base_);
    auto text = relative.generic_u8string();
    std::string key(text.begin(), text.end());
    // A path outside the base, or one that would break the line format, is
    // simply never indexed.
    if (key.empty() || key == "." || key.starts_with("..") || key.find('\n') != std::string::npos) return {};
    return key;
}

bool VerifiedIndex::unchanged(const fs::path& path, const std::string& sha256, const platform::FileStamp& now) const {
    if (sha256.empty() || loaded_.empty()) return false;
    // An empty key finds nothing, since parse_line() refuses a line without a path.
    auto found = loaded_.find(key_of(path));
    return found != loaded_.end() && found->second.sha256 == sha256 && found->second.stamp == now;
}

bool VerifiedIndex::confirm(const fs::path& path, const std::string& sha256, const platform::FileStamp& now) {
    if (sha256.empty() || loaded_.empty()) return false;
    std::string key = key_of(path);
    auto found = loaded_.find(key);
    if (found == loaded_.end() || found->second.sha256 != sha256 || found->second.stamp != now) return false;
    // The lock covers only the insertion, so threads confirming different files do their lookups
    // side by side. The entry is copied, not moved: save() still needs loaded_ whole for its
    // comparison.
    std::lock_guard lock(mutex_);
    verified_.insert_or_assign(std::move(key), found->second);
    return true;
}

void VerifiedIndex::record(const fs::path& path, const std::string& sha256, const platform::FileStamp& stamp) {
    std::string key = key_of(path);
    // A single line that does not parse makes the next load ignore the whole index, so an unfit
    // key or hash is dropped here rather than written.
    if (key.empty() || !is_sha256_hex(sha256)) return;
    std::lock_guard lock(mutex_);
    verified_.insert_or_assign(std::move(key), Entry{.sha256 = sha256, .stamp = stamp});
}

// With "a" verified anew and "a" and "b" loaded, a complete install gives only the new "a"; an
// incomplete one gives the new "a" and the loaded "b", because insert() leaves existing keys
// alone.
VerifiedIndex::Entries VerifiedIndex::entries_to_save(bool complete) const {
    std::lock_guard lock(mutex_);
    Entries out = verified_;
    if (!complete) out.insert(loaded_.begin(), loaded_.end());  // keeps what this install recorded
    return out;
}

std::string VerifiedIndex::serialize(const Entries& entries) {
    std::vector<const Entries::value_type*> sorted;
    sorted.reserve(entries.size());
    for (const auto& e : entries) sorted.push_back(&e);
    // The map has no fixed order; sorting by path makes equal entries give equal text. Pointers
    // are sorted so that no entry is copied, and they hold only while the map is unchanged.
    std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });
    std::string text(kVerifiedIndexHeader);
    text += '\n';
    text.reserve(text.size() + entries.size() * 160);
    for (const auto* e : sorted) {
        const auto& s = e->second.stamp;
        fmt::format_to(std::back_inserter(text), "{} {} {} {} {} {} {}\n", e->second.sha256, s.size, s.modified_ns,
                       s.changed_ns, s.file, s.volume, e->first);
    }
    return text;
}

std::optional<VerifiedIndex::Entries> VerifiedIndex::parse(std::string_view text) {
    auto first = text.find('\n');
    // The whole first line must match, version number included. A header with nothing after it is
    // a valid empty index, not a failure.
    if (first == std::string_view::npos || text.substr(0, first) != kVerifiedIndexHeader) return std::nullopt;
    text.remove_prefix(first + 1);
    Entries entries;
    entries.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
    std::string key;
    while (!text.empty()) {
        auto end = text.find('\n');
        // Every line ends in "\n": a last line without one was cut short.
        if (end == std::string_view::npos) return std::nullopt;
        auto entry = parse_line(text.substr(0, end), key);
        if (!entry) return std::nullopt;
        // If a path appears twice, the later line wins. The key is moved out here and assigned
        // afresh by the next successful parse_line().
        entries.insert_or_assign(std::move(key), std::move(*entry));
        text.remove_prefix(end + 1);
    }
    return entries;
}

void VerifiedIndex::save(bool complete) const {
    Entries entries = entries_to_save(complete);
    // Spares the write after a warm install in which nothing changed.
    if (entries == loaded_) return;
    try {
        std::error_code ec;
        fs::create_directories(file_.parent_path(), ec);
        if (ec) {
            throw Error(fmt::format("failed to create {}", platform::path_text(file_.parent_path())))
                .caused_by(ec);
        }
        storage::write_file_atomically(file_, serialize(entries));
        log_debugf("verified index written path={} entries={}", platform::path_text(file_), entries.size());
    } catch (const std::exception& e) {
        log_debugf("verified index not written: {}", chain_text(e));
    }
}

}  // namespace vellora::services::launcher_install
