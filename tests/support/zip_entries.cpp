/*
 * Reads a whole zip archive into a map from entry name to unpacked text, using libarchive and
 * reporting a failed open through GoogleTest.
 */
#include "support/zip_entries.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <winsock2.h>  // before the windows.h that archive.h includes
#endif
#include <archive.h>
#include <archive_entry.h>

namespace vellora::testing {

std::map<std::string, std::string> zip_entries(const std::filesystem::path& file) {
    std::map<std::string, std::string> out;
    struct archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    // ASSERT_EQ cannot be used in a function that returns a value; EXPECT_EQ also lets the reader
    // be freed below.
    EXPECT_EQ(archive_read_open_filename(a, file.string().c_str(), 65536), ARCHIVE_OK) << file;
    struct archive_entry* entry;
    while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
        std::string text;
        char buffer[65536];
        la_ssize_t n;
        while ((n = archive_read_data(a, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
        out[archive_entry_pathname(entry)] = text;
    }
    archive_read_free(a);
    return out;
}

}  // namespace vellora::testing
