/*
 * Reads the end of a log file and packs named texts into a zip that is built in memory.
 * write_bundle has zip_texts produce the whole archive first and then hands the bytes to the
 * atomic writer, so a failure while packing leaves no file behind. libarchive delivers its output
 * through a callback that appends to a string, and its error codes become exceptions.
 */
#include "services/diagnostics/bundle.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <fmt/chrono.h>

#include <chrono>
#include <fstream>
#include <memory>

#include "core/error.hpp"
#include "storage/storage.hpp"

namespace vellora::services::diagnostics {
namespace fs = std::filesystem;
namespace {

la_ssize_t append_to_string(struct archive*, void* user, const void* data, size_t size) {
    static_cast<std::string*>(user)->append(static_cast<const char*>(data), size);
    // libarchive expects the number of bytes consumed; a negative value would signal an error.
    return static_cast<la_ssize_t>(size);
}

}  // namespace

std::string file_tail(const fs::path& file, std::size_t limit) {
    // Opening at the end makes tellg return the file's size.
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) return "";
    auto size = static_cast<std::size_t>(in.tellg());
    std::size_t start = size > limit ? size - limit : 0;
    in.seekg(static_cast<std::streamoff>(start));
    std::string text(size - start, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // The file may have shrunk since its size was taken, so the text is trimmed to what was really
    // read.
    text.resize(static_cast<std::size_t>(in.gcount()));
    // A start in mid-file usually falls inside a line, so everything up to the first newline goes.
    // With limit 4, "ab\ncd\n" is read as "\ncd\n" and returned as "cd\n". A tail without a
    // newline becomes empty.
    if (start > 0) {
        auto newline = text.find('\n');
        text.erase(0, newline == std::string::npos ? text.size() : newline + 1);
    }
    return text;
}

std::string zip_texts(const std::vector<std::pair<std::string, std::string>>& files) {
    std::string bytes;
    // Declared after bytes and therefore destroyed before it: freeing an archive that is still
    // open can write through the callback once more.
    std::unique_ptr<struct archive, decltype(&archive_write_free)> zip(archive_write_new(), archive_write_free);
    auto check = [&](int rc, const char* what) {
        // Warnings are not ARCHIVE_OK either, so they abort the bundle like errors do.
        if (rc != ARCHIVE_OK) {
            const char* reason = archive_error_string(zip.get());
            throw Error(fmt::format("failed to {} the diagnostic bundle", what)).caused_by(reason ? reason : "unknown");
        }
    };
    check(archive_write_set_format_zip(zip.get()), "start");
    check(archive_write_set_options(zip.get(), "zip:compression=deflate"), "start");
    check(archive_write_open(zip.get(), &bytes, nullptr, append_to_string, nullptr), "start");
    auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    for (const auto& [name, text] : files) {
        std::unique_ptr<struct archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                                   archive_entry_free);
        archive_entry_set_pathname(entry.get(), name.c_str());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0600);
        // The size belongs in the entry before its header is written.
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(text.size()));
        archive_entry_set_mtime(entry.get(), now, 0);
        check(archive_write_header(zip.get(), entry.get()), "write");
        // archive_write_data returns a byte count, not a status code, so only a negative result is
        // passed on to check as a failure.
        if (!text.empty() && archive_write_data(zip.get(), text.data(), text.size()) < 0) check(ARCHIVE_FATAL, "write");
    }
    // Closing writes the zip's central directory. Doing it explicitly lets a failure throw; the
    // deleter would discard the code.
    check(archive_write_close(zip.get()), "finish");
    return bytes;
}

fs::path write_bundle(const fs::path& folder, const std::vector<std::pair<std::string, std::string>>& files) {
    auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    fs::path target = folder / fmt::format("diagnostics-{:%Y%m%d-%H%M%S}.zip", now);
    // The bundle carries the log: readable by its owner only, like the folder's other files.
    storage::write_file_atomically(target, zip_texts(files), 0600);
    return target;
}

}  // namespace vellora::services::diagnostics
