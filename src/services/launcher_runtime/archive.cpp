#include "services/launcher_runtime/archive.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <chrono>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "core/error.hpp"
#include "core/strings.hpp"
#include "platform/utf8_path.hpp"

namespace fs = std::filesystem;

namespace vellora::services::launcher_runtime {

namespace {

enum class Format { Zip, TarGz };
enum class Escapes { Refuse, Skip };

struct ExtractOptions {
    Format format;
    bool strip_root;
    Escapes escapes;
    std::string skip_prefix;  // stored names starting with it are left out
    std::stop_token stop;     // ends the unpack between blocks
};

void check_stop(const std::stop_token& stop, const std::string& archive_text) {
    if (stop.stop_requested()) throw Error(fmt::format("unpacking {} was stopped", archive_text));
}

// Path components of an archive name; "." and empty pieces vanish except a
// leading "." (which a stripped root must still account for).
std::vector<std::string> components_of(const std::string& name) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    bool first = true;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        std::string piece = name.substr(start, end - start);
        if (!piece.empty() && (piece != "." || first)) parts.push_back(piece);
        if (!piece.empty()) first = false;
        start = end + 1;
    }
    return parts;
}

bool is_absolute_name(const std::string& name) {
    if (name.starts_with('/') || name.starts_with('\\')) return true;
    return name.size() >= 2 && name[1] == ':';  // a drive letter
}

bool has_parent_component(const std::vector<std::string>& parts) {
    for (const auto& part : parts) {
        if (part == ".." || part.find('\\') != std::string::npos) return true;
    }
    return false;
}

// The relative target of an entry, or nullopt when nothing remains after
// stripping. Throws when the name escapes.
struct EscapeError {
    std::string reason;
};

std::optional<std::vector<std::string>> relative_parts(const std::string& name, bool strip_root) {
    if (is_absolute_name(name)) throw EscapeError{"absolute path"};
    auto parts = components_of(name);
    if (has_parent_component(parts)) throw EscapeError{"path leaves the destination folder"};
    if (strip_root && !parts.empty()) parts.erase(parts.begin());
    if (!parts.empty() && parts.front() == ".") parts.erase(parts.begin());
    if (parts.empty()) return std::nullopt;
    return parts;
}

fs::path join(const fs::path& base, const std::vector<std::string>& parts) {
    fs::path out = base;
    for (const auto& part : parts) out /= platform::utf8_path(part);
    return out;
}

// A symbolic link's target, read relative to the link's folder, must stay
// inside the destination.
void check_link_target(const std::vector<std::string>& link_parts, const std::string& target) {
    if (target.empty() || is_absolute_name(target)) throw EscapeError{"link target is absolute"};
    long depth = static_cast<long>(link_parts.size()) - 1;
    for (const auto& piece : components_of(target)) {
        if (piece == ".") continue;
        if (piece == "..") {
            if (--depth < 0) throw EscapeError{"link target leaves the destination folder"};
        } else {
            ++depth;
        }
    }
}

// Writing below a link unpacked earlier could reach anywhere the link
// points; every existing folder on the way must be a real folder.
void check_no_link_on_the_way(const fs::path& destination, const std::vector<std::string>& parts, bool final_too) {
    fs::path current = destination;
    const std::size_t count = final_too ? parts.size() : parts.size() - 1;
    for (std::size_t i = 0; i < count; ++i) {
        current /= parts[i];
        std::error_code ec;
        auto status = fs::symlink_status(current, ec);
        if (ec) return;  // does not exist yet: nothing below it does either
        if (fs::is_symlink(status)) throw EscapeError{"path goes through a link"};
    }
}

bool inside(const fs::path& root, const fs::path& path) {
    fs::path relative = path.lexically_relative(root);
    return !relative.empty() && *relative.begin() != "..";
}

// Word by word a link may stay inside and still leave through another link
// ("x" -> "." turns "x/x/../.." into a climb of two folders), and a link
// unpacked later can change where an earlier one leads. So once every entry
// is in place, each link in the folder is judged where it really leads.
// Removes every link in `destination` that leads outside it; answers them.
// Removed in either case: a refused runtime's folder is deleted later, and
// nothing may follow the link out meanwhile.
std::vector<fs::path> remove_escaping_links(const fs::path& destination) {
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(destination, ec);
    if (ec) return {};
    std::vector<fs::path> escaping;
    for (fs::recursive_directory_iterator it(destination, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (!it->is_symlink(type_ec)) continue;
        std::error_code resolve_ec;
        fs::path resolved = fs::weakly_canonical(it->path(), resolve_ec);
        if (resolve_ec) continue;  // a loop leads nowhere
        if (!inside(root, resolved)) escaping.push_back(it->path());
    }
    for (const auto& link : escaping) {
        std::error_code remove_ec;
        fs::remove(link, remove_ec);
    }
    return escaping;
}

void check_links_where_they_lie(const fs::path& destination, const ExtractOptions& options,
                                const std::string& archive_text) {
    const auto escaping = remove_escaping_links(destination);
    if (!escaping.empty() && options.escapes == Escapes::Refuse) {
        throw Error(fmt::format("refusing archive entry {} in {}",
                                utf8_lossy(escaping.front().lexically_relative(destination).generic_string()),
                                archive_text))
            .caused_by("link leaves the destination folder through another link");
    }
}

struct ReadArchive {
    archive* handle = archive_read_new();
    ~ReadArchive() { archive_read_free(handle); }
    std::string error() const {
        const char* text = archive_error_string(handle);
        return text ? text : "unknown archive error";
    }
};

void write_file(archive* reader, const fs::path& target, archive_entry* entry, const std::stop_token& stop,
                const std::string& archive_text) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) throw Error(fmt::format("failed to create {}", platform::path_text(target.parent_path()))).caused_by(ec);
    {
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        if (!out) throw Error(fmt::format("failed to create {}", platform::path_text(target)));
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        la_int64_t written = 0;
        for (;;) {
            check_stop(stop, archive_text);
            int r = archive_read_data_block(reader, &block, &size, &offset);
            if (r == ARCHIVE_EOF) break;
            if (r < ARCHIVE_WARN) {
                const char* text = archive_error_string(reader);
                throw Error(fmt::format("failed to unpack {}", platform::path_text(target)))
                    .caused_by(text ? text : "unknown archive error");
            }
            if (offset > written) {  // a sparse hole
                out.seekp(offset);
                written = offset;
            }
            out.write(static_cast<const char*>(block), static_cast<std::streamsize>(size));
            written += static_cast<la_int64_t>(size);
        }
        out.flush();
        if (!out) throw Error(fmt::format("failed to write {}", platform::path_text(target)));
    }
    auto perm = static_cast<unsigned>(archive_entry_perm(entry)) & 0777u;
    if (perm == 0) perm = 0644;
    fs::permissions(target, static_cast<fs::perms>(perm), ec);
    if (archive_entry_mtime_is_set(entry)) {
        auto mtime = std::chrono::system_clock::from_time_t(archive_entry_mtime(entry));
        fs::last_write_time(target, std::chrono::file_clock::from_sys(mtime), ec);
    }
}

// Every entry in turn into `destination`.
void unpack_entries(ReadArchive& reader, const fs::path& destination, const ExtractOptions& options,
                    const std::string& archive_text) {
    for (;;) {
        check_stop(options.stop, archive_text);
        archive_entry* entry = nullptr;
        int r = archive_read_next_header(reader.handle, &entry);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) {
            throw Error(fmt::format("failed to read an entry of {}", archive_text)).caused_by(reader.error());
        }
#ifdef _WIN32
        // Without a UTF-8 locale the plain name is in the ANSI code page,
        // which cannot hold every name: ask for UTF-8.
        const char* raw_name = archive_entry_pathname_utf8(entry);
        if (!raw_name) raw_name = archive_entry_pathname(entry);
#else
        const char* raw_name = archive_entry_pathname(entry);
#endif
        const std::string name = raw_name ? raw_name : "";
        if (!options.skip_prefix.empty() && name.starts_with(options.skip_prefix)) continue;

        try {
            auto parts = relative_parts(name, options.strip_root);
            if (!parts) continue;
            const fs::path target = join(destination, *parts);
            const auto type = archive_entry_filetype(entry);
            const char* hardlink = archive_entry_hardlink(entry);
            std::error_code ec;
            if (hardlink) {
                auto source_parts = relative_parts(hardlink, options.strip_root);
                if (!source_parts) throw EscapeError{"link target leaves the destination folder"};
                check_no_link_on_the_way(destination, *parts, true);
                check_no_link_on_the_way(destination, *source_parts, true);
                fs::create_directories(target.parent_path(), ec);
                fs::remove(target, ec);
                fs::create_hard_link(join(destination, *source_parts), target, ec);
                if (ec) throw Error(fmt::format("failed to create {}", platform::path_text(target))).caused_by(ec);
            } else if (type == AE_IFDIR) {
                check_no_link_on_the_way(destination, *parts, true);
                fs::create_directories(target, ec);
                if (ec) throw Error(fmt::format("failed to create {}", platform::path_text(target))).caused_by(ec);
            } else if (type == AE_IFLNK) {
                const char* link_target = archive_entry_symlink(entry);
                check_link_target(*parts, link_target ? link_target : "");
                check_no_link_on_the_way(destination, *parts, true);
                if constexpr (!kUnpackMakesLinks) continue;
                fs::create_directories(target.parent_path(), ec);
                fs::create_symlink(link_target, target, ec);
                if (ec) throw Error(fmt::format("failed to create {}", platform::path_text(target))).caused_by(ec);
            } else if (type == AE_IFREG || type == 0) {
                check_no_link_on_the_way(destination, *parts, true);
                write_file(reader.handle, target, entry, options.stop, archive_text);
            }
            // Devices, fifos and sockets have no place in a runtime or a jar.
        } catch (const EscapeError& escape) {
            if (options.escapes == Escapes::Skip) continue;
            throw Error(fmt::format("refusing archive entry {} in {}", name, archive_text)).caused_by(escape.reason);
        }
    }
}

void extract(const fs::path& archive_path, const fs::path& destination, const ExtractOptions& options) {
    const std::string archive_text = platform::path_text(archive_path);
    {
        std::ifstream probe(archive_path, std::ios::binary);
        if (!probe) throw Error(fmt::format("failed to open {}", archive_text)).caused_by(errno_code());
    }
    ReadArchive reader;
    if (options.format == Format::Zip) {
        archive_read_support_format_zip(reader.handle);
    } else {
        archive_read_support_filter_gzip(reader.handle);
        archive_read_support_format_tar(reader.handle);
    }
#ifdef _WIN32
    const int opened = archive_read_open_filename_w(reader.handle, archive_path.c_str(), 32 * 1024);
#else
    const int opened = archive_read_open_filename(reader.handle, archive_path.c_str(), 32 * 1024);
#endif
    if (opened != ARCHIVE_OK) {
        const char* what = options.format == Format::Zip ? "failed to open zip archive {}" : "failed to open {}";
        throw Error(fmt::format(fmt::runtime(what), archive_text)).caused_by(reader.error());
    }

    // Whatever ends the unpack, no link it made may lead out: an error in a
    // later entry would otherwise skip the check below.
    try {
        unpack_entries(reader, destination, options, archive_text);
    } catch (...) {
        remove_escaping_links(destination);
        throw;
    }
    check_links_where_they_lie(destination, options, archive_text);
}

}  // namespace

std::optional<fs::path> strip_first_component(const fs::path& path) {
    auto parts = components_of(path.generic_string());
    if (parts.size() <= 1) return std::nullopt;
    fs::path out;
    for (std::size_t i = 1; i < parts.size(); ++i) out /= parts[i];
    return out;
}

void extract_zip_strip_root(const fs::path& archive, const fs::path& destination, std::stop_token stop) {
    extract(archive, destination, {Format::Zip, true, Escapes::Refuse, {}, std::move(stop)});
}

void extract_tar_gz_strip_root(const fs::path& archive, const fs::path& destination, std::stop_token stop) {
    extract(archive, destination, {Format::TarGz, true, Escapes::Refuse, {}, std::move(stop)});
}

void extract_native_archive(const fs::path& archive, const fs::path& natives_directory) {
    extract(archive, natives_directory, {Format::Zip, false, Escapes::Skip, "META-INF/"});
}

}  // namespace vellora::services::launcher_runtime
