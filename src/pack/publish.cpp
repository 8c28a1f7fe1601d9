#include "pack/publish.hpp"

#include <algorithm>
#include <set>

#include "config/mirrors.hpp"
#include "core/error.hpp"
#include "core/sha256.hpp"
#include "pack/input_file.hpp"
#include "platform/utf8_path.hpp"
#include "services/launcher_manifest/file_hash.hpp"
#include "storage/storage.hpp"

namespace vellora::pack {
namespace fs = std::filesystem;
namespace {

// True when `path` is `folder` or lies below it, both as they resolve now
// (links followed, missing parts taken as written).
bool same_or_inside(const fs::path& folder, const fs::path& path) {
    auto resolved = [](const fs::path& p, std::error_code& ec) {
        fs::path r = fs::weakly_canonical(fs::absolute(p, ec), ec);
        return r.has_filename() ? r : r.parent_path();
    };
    std::error_code folder_ec, path_ec;
    fs::path f = resolved(folder, folder_ec);
    fs::path p = resolved(path, path_ec);
    if (folder_ec || path_ec) return false;
    return std::mismatch(f.begin(), f.end(), p.begin(), p.end()).first == f.end();
}

// True when `object` is a regular file of its own (not a link) holding the
// bytes its name promises. A damaged or unreadable object is written anew.
bool holds_object(const fs::path& object, const std::string& sha256, std::uint64_t size) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(object, ec)) || ec) return false;
    if (fs::file_size(object, ec) != size || ec) return false;
    try {
        return services::launcher_manifest::sha256_file_hex_and_size(object).first == sha256;
    } catch (const std::exception&) {
        return false;
    }
}

// Copies one file of the folder into the store as the object `sha256`. The
// bytes are hashed again as read: a file changed since the manifest was
// made must not be stored under the old checksum.
std::uint64_t write_object(const fs::path& source, const std::string& path, const fs::path& object,
                           const std::string& sha256) {
    std::string bytes = read_input_file(source, "file");
    if (sha256_hex(bytes) != sha256) {
        fail("{}: the file changed while it was being published; publish again once it is final", path);
    }
    std::error_code ec;
    fs::create_directories(object.parent_path(), ec);
    if (ec) throw Error(fmt::format("cannot create {}", platform::path_text(object.parent_path()))).caused_by(ec);
    // Served to everyone: readable by the web server, whatever the umask made of a private file.
    storage::write_file_atomically(object, bytes, 0644, false);
    return bytes.size();
}

}  // namespace

std::string PublishSummary::text() const {
    return fmt::format("published {} files as {} objects: {} written, {} already there, {} bytes written", files,
                       objects_written + objects_present, objects_written, objects_present, bytes_written);
}

ordered_json PublishSummary::to_json() const {
    ordered_json out = ordered_json::object();
    out["files"] = files;
    out["objectsWritten"] = objects_written;
    out["objectsPresent"] = objects_present;
    out["bytesWritten"] = bytes_written;
    return out;
}

PublishSummary publish(const PublishOptions& options, std::vector<std::string>& refused) {
    const fs::path& folder = options.manifest.folder;
    for (const auto& [what, path] : {std::pair{"store", options.store}, std::pair{"manifest", options.manifest_file}}) {
        if (same_or_inside(folder, path)) {
            fail("the {} {} is inside the folder {}: it would be published with the assembly; choose a place outside it",
                 what, platform::path_text(path), platform::path_text(folder));
        }
    }
    ManifestOptions manifest_options = options.manifest;
    manifest_options.content_addressed = true;
    ordered_json manifest = build_manifest(manifest_options, refused);

    std::error_code ec;
    fs::create_directories(options.store, ec);
    if (ec) throw Error(fmt::format("cannot create {}", platform::path_text(options.store))).caused_by(ec);

    PublishSummary summary;
    std::set<std::string> stored;
    for (const auto& entry : manifest["payload"]["files"]) {
        ++summary.files;
        const std::string sha256 = entry["sha256"].get<std::string>();
        if (!stored.insert(sha256).second) continue;
        const std::string path = entry["path"].get<std::string>().substr(1);
        fs::path object = options.store / platform::utf8_path(config::object_path(sha256));
        if (holds_object(object, sha256, entry["size"].get<std::uint64_t>())) {
            ++summary.objects_present;
            continue;
        }
        summary.bytes_written += write_object(folder / platform::utf8_path(path), path, object, sha256);
        ++summary.objects_written;
    }
    if (fs::path parent = options.manifest_file.parent_path(); !parent.empty()) {
        fs::create_directories(parent, ec);
        if (ec) throw Error(fmt::format("cannot create {}", platform::path_text(parent))).caused_by(ec);
    }
    storage::write_file_atomically(options.manifest_file, to_pretty(manifest) + "\n");
    return summary;
}

}  // namespace vellora::pack
