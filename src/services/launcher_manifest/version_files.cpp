/*
 * Turns the downloads described by a version document into manifest entries with path, address
 * and, where given, checksum and size. The client jar, the logging configuration and the libraries
 * all go through one appender, which drops incomplete entries and paths already listed. Parts of
 * the document that are absent or of the wrong type are passed over.
 */
#include "services/launcher_manifest/version_files.hpp"

#include <unordered_set>

#include "core/error.hpp"
#include "core/strings.hpp"
#include "services/launcher_manifest/maven.hpp"
#include "services/launcher_manifest/platform_filter.hpp"

namespace vellora::services::launcher_manifest {
namespace {

// Gives null for a missing key and for a value of another type alike, so the lookups below can be
// chained without separate type checks.
const json* object_member(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const json* v = member(object, key);
    return v && v->is_object() ? v : nullptr;
}

std::string string_or_empty(const json& object, const char* key) {
    const std::string* s = object.is_object() ? string_member(object, key) : nullptr;
    return s ? *s : std::string();
}

// Holds a reference to the caller's list, which must outlive it. Paths are compared trimmed but
// case-sensitively, and the set must be filled from the existing entries before the first add.
class EntryAppender {
public:
    explicit EntryAppender(std::vector<json>& entries) : entries_(entries) {
        for (const auto& entry : entries) {
            if (!entry.is_object()) continue;
            if (const std::string* path = string_member(entry, "path")) {
                std::string trimmed = trim(*path);
                if (!trimmed.empty()) known_.insert(std::move(trimmed));
            }
        }
    }

    // `source` gives the checksum and size.
    void add(const std::string& raw_path, const std::string& raw_url, const json& source) {
        std::string path = trim(raw_path);
        std::string url = trim(raw_url);
        // A missing address arrives here as an empty string, so callers need not check for it.
        if (path.empty() || url.empty() || known_.contains(path)) return;
        json entry = json::object();
        entry["path"] = path;
        entry["url"] = url;
        if (const std::string* sha = string_member(source, "sha256")) {
            std::string value = to_lower_ascii(trim(*sha));
            if (!value.empty()) entry["sha256"] = value;
        }
        if (const json* size = member(source, "size"); size && size->is_number_integer()) {
            // The signed and unsigned forms are read separately because a negative size read as
            // unsigned would look like a huge positive one.
            bool positive = size->is_number_unsigned() ? size->get<std::uint64_t>() > 0 : size->get<std::int64_t>() > 0;
            if (positive) entry["size"] = *size;
        }
        entries_.push_back(std::move(entry));
        // Recording the path makes the first of two equal paths within the document win as well.
        known_.insert(path);
    }

private:
    std::vector<json>& entries_;
    std::unordered_set<std::string> known_;
};

}  // namespace

void append_version_metadata_files(std::vector<json>& entries, const json& document, const Platform& platform) {
    if (!document.is_object()) throw Error("version metadata is not an object");
    EntryAppender appender(entries);
    std::string id = trim(string_or_empty(document, "id"));

    if (const json* downloads = object_member(document, "downloads")) {
        // The id becomes a folder name in the path, so without one the client jar is left out.
        if (const json* client = object_member(*downloads, "client"); client && !id.empty()) {
            appender.add(fmt::format("versions/{}/client.jar", id), string_or_empty(*client, "url"), *client);
        }
    }

    if (const json* logging = object_member(document, "logging")) {
        if (const json* client = object_member(*logging, "client")) {
            if (const json* file = object_member(*client, "file")) {
                std::string file_id = trim(string_or_empty(*file, "id"));
                if (!file_id.empty()) {
                    appender.add(fmt::format("assets/log_configs/{}", file_id), string_or_empty(*file, "url"), *file);
                }
            }
        }
    }

    const json* libraries = member(document, "libraries");
    // Entries added above remain when there is no library list.
    if (!libraries || !libraries->is_array()) return;
    for (const auto& library : *libraries) {
        if (!library.is_object()) continue;
        std::string path;
        std::string url;
        const json* source = nullptr;
        const json* downloads = object_member(library, "downloads");
        const json* artifact = downloads ? object_member(*downloads, "artifact") : nullptr;
        // An artifact description takes precedence: if its path is blank the library is skipped,
        // not rebuilt from its name. Libraries without an artifact object need both a name and a
        // base address.
        if (artifact) {
            const std::string* artifact_path = string_member(*artifact, "path");
            if (!artifact_path || is_blank(*artifact_path)) continue;
            path = "libraries/" + trim(*artifact_path);
            url = string_or_empty(*artifact, "url");
            source = artifact;
        } else {
            const std::string* name = string_member(library, "name");
            const std::string* base = string_member(library, "url");
            if (!name || !base) continue;
            auto maven = maven_library_relative_path(trim(*name));
            if (!maven) continue;
            path = "libraries/" + *maven;
            url = trim(*base);
            // The base may come with or without its final slash; both must join to the same
            // address.
            if (!url.ends_with('/')) url += '/';
            url += *maven;
            // In this form the checksum and size are looked up on the library object itself.
            source = &library;
        }
        // Only libraries are filtered by platform; the client jar and logging file are added
        // regardless.
        if (!is_platform_specific_file_needed(path, platform)) continue;
        appender.add(path, url, *source);
    }
}

}  // namespace vellora::services::launcher_manifest
