/*
 * Builds archive bytes in memory by two routes. One hands a list of entries to libarchive, whose
 * write callback appends each block to a string. The other writes the ZIP records by hand and uses
 * libarchive only to compress an entry's data, which is why it needs its own checksum and
 * little-endian writers. It gathers the central directory in a second string while the entries go
 * out, because that directory follows them and points back at their offsets.
 */
#include "archive_builder.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>

#include "platform/utf8_path.hpp"
#include "support/sandbox.hpp"

namespace vellora::testing {

namespace {

// libarchive's write callback. The client pointer is the std::string given to archive_write_open,
// which must outlive the writer; returning the full length reports the whole block as taken.
la_ssize_t append_bytes(archive*, void* client, const void* buffer, size_t length) {
    static_cast<std::string*>(client)->append(static_cast<const char*>(buffer), length);
    return static_cast<la_ssize_t>(length);
}

}  // namespace

// Entries are written in list order with their names passed on as given, so a test can place a
// link before or after the files it leads through.
std::string build_archive(ArchiveFormat format, const std::vector<ArchiveEntry>& entries) {
    std::string out;
    archive* writer = archive_write_new();
    if (format == ArchiveFormat::Zip) {
        archive_write_set_format_zip(writer);
    } else {
        archive_write_add_filter_gzip(writer);
        archive_write_set_format_pax_restricted(writer);
    }
    // Turns off padding of the last block, so the string ends with the archive's own last byte.
    archive_write_set_bytes_in_last_block(writer, 1);
    if (archive_write_open(writer, &out, nullptr, append_bytes, nullptr) != ARCHIVE_OK) {
        throw std::runtime_error(archive_error_string(writer));
    }
    for (const auto& item : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.name.c_str());
        archive_entry_set_mtime(entry, 1700000000, 0);
        switch (item.kind) {
            case ArchiveEntry::Kind::File:
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_perm(entry, item.mode);
                // The size has to be known before the header is written, since tar stores it ahead
                // of the data.
                archive_entry_set_size(entry, static_cast<la_int64_t>(item.content.size()));
                break;
            case ArchiveEntry::Kind::Dir:
                archive_entry_set_filetype(entry, AE_IFDIR);
                archive_entry_set_perm(entry, 0755);
                break;
            case ArchiveEntry::Kind::Symlink:
                archive_entry_set_filetype(entry, AE_IFLNK);
                archive_entry_set_perm(entry, 0777);
                archive_entry_set_symlink(entry, item.content.c_str());
                break;
            case ArchiveEntry::Kind::Hardlink:
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_perm(entry, 0644);
                // libarchive has no file type for hard links: setting this target is what makes
                // the entry one.
                archive_entry_set_hardlink(entry, item.content.c_str());
                break;
        }
        if (archive_write_header(writer, entry) != ARCHIVE_OK) {
            // The message belongs to the writer, so it is copied before the writer is freed.
            std::string error = archive_error_string(writer);
            archive_entry_free(entry);
            archive_write_free(writer);
            throw std::runtime_error(error);
        }
        // For links the content is the target, already stored in the header, and must not be
        // written as data too.
        if (item.kind == ArchiveEntry::Kind::File && !item.content.empty()) {
            archive_write_data(writer, item.content.data(), item.content.size());
        }
        archive_entry_free(entry);
    }
    // Closing flushes what is still buffered and writes the archive's end, so the string is
    // complete only after this call.
    archive_write_close(writer);
    archive_write_free(writer);
    return out;
}

std::vector<ArchiveEntry> fake_runtime_entries(const std::string& top) {
    using Kind = ArchiveEntry::Kind;
    // The version text goes to stderr, where a real java -version prints it.
    const std::string script = "#!/bin/sh\necho 'openjdk version \"21.0.10\" 2026-01-20' >&2\n";
#ifdef _WIN32
    // Programs that run: the stand-in java.exe, which answers -version too.
    const std::string exe = read_file(platform::utf8_path(VELLORA_FAKE_JAVA_PATH));
#else
    const std::string exe = "MZ";
#endif
    // The lib and legal folders have no entries of their own, so an unpacker must create them. The
    // link climbs one level but stays inside: it leads to legal/LICENSE.
    return {
        {top + "/", "", Kind::Dir},
        {top + "/bin/", "", Kind::Dir},
        {top + "/bin/java", script, Kind::File, 0755},
        {top + "/bin/java.exe", exe, Kind::File},
        {top + "/bin/javaw.exe", exe, Kind::File},
        {top + "/lib/modules", std::string(4096, 'm'), Kind::File},
        {top + "/legal/LICENSE", "license", Kind::File},
        {top + "/legal/java.base/LICENSE", "../LICENSE", Kind::Symlink},
    };
}

}  // namespace vellora::testing

namespace vellora::testing {

namespace {

// Bitwise CRC-32. Subtracting the low bit from zero gives a mask of all ones or all zeros, so the
// polynomial is applied only when that bit is set. Bytes are read as unsigned to keep the upper
// bits clear; empty data gives 0.
std::uint32_t crc32_of(const std::string& data) {
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char byte : data) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void u16(std::string& out, unsigned value) {
    out.push_back(static_cast<char>(value & 0xff));
    out.push_back(static_cast<char>((value >> 8) & 0xff));
}

// Lowest byte first: 0x04034b50 is written as 50 4b 03 04, the "PK" mark of a ZIP entry.
void u32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// One raw compressed stream of `data` through a libarchive filter.
std::string compress(const std::string& data, ZipMethod method) {
    std::string out;
    archive* writer = archive_write_new();
    switch (method) {
        case ZipMethod::Bzip2: archive_write_add_filter_bzip2(writer); break;
        case ZipMethod::Zstd: archive_write_add_filter_zstd(writer); break;
        case ZipMethod::Xz: archive_write_add_filter_xz(writer); break;
        // A gzip member is a 10-byte header, the raw deflate data and an
        // 8-byte trailer; the middle is what a ZIP entry stores.
        case ZipMethod::Deflate: archive_write_add_filter_gzip(writer); break;
        // Store ends up here: the data goes back unchanged, and the unopened writer only has to be
        // freed.
        default: archive_write_free(writer); return data;
    }
    // The raw format adds no container around the single entry, so the output is just the filter's
    // stream.
    archive_write_set_format_raw(writer);
    archive_write_set_bytes_in_last_block(writer, 1);
    archive_write_open(writer, &out, nullptr, append_bytes, nullptr);
    archive_entry* entry = archive_entry_new();
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_pathname(entry, "data");
    archive_write_header(writer, entry);
    archive_write_data(writer, data.data(), data.size());
    archive_entry_free(entry);
    archive_write_close(writer);
    archive_write_free(writer);
    // 18 is header plus trailer: a 50-byte member keeps 32 bytes. This counts on a header without
    // optional fields and on output without padding.
    if (method == ZipMethod::Deflate) return out.substr(10, out.size() - 18);
    return out;
}

}  // namespace

std::string build_zip_with_methods(const std::vector<ZipMethodEntry>& entries) {
    std::string out;
    std::string central;
    for (const auto& e : entries) {
        const std::string stored = compress(e.content, e.method);
        const std::uint32_t crc = crc32_of(e.content);
        const auto method = static_cast<unsigned>(e.method);
        const unsigned needed = method >= 93 ? 63 : 20;
        // Taken before the local header is written, because the central record must point at that
        // header's first byte.
        const auto offset = static_cast<std::uint32_t>(out.size());
        u32(out, 0x04034b50);
        // Flags of 0 mean no data descriptor follows the data, so the checksum and both sizes must
        // be final already; hence the data is compressed first.
        for (unsigned v : {needed, 0u, method, 0u, 0x5821u}) u16(out, v);
        u32(out, crc);
        u32(out, static_cast<std::uint32_t>(stored.size()));
        u32(out, static_cast<std::uint32_t>(e.content.size()));
        u16(out, static_cast<unsigned>(e.name.size()));
        u16(out, 0);
        out += e.name;
        out += stored;

        u32(central, 0x02014b50);
        // The 3 in the upper byte names Unix as the creating system, which makes readers take the
        // mode from the upper half of the attributes written below.
        for (unsigned v : {(3u << 8) | 63u, needed, 0u, method, 0u, 0x5821u}) u16(central, v);
        u32(central, crc);
        u32(central, static_cast<std::uint32_t>(stored.size()));
        u32(central, static_cast<std::uint32_t>(e.content.size()));
        for (unsigned v : {static_cast<unsigned>(e.name.size()), 0u, 0u, 0u, 0u}) u16(central, v);
        u32(central, (e.name.ends_with("/") ? 040755u : 0100755u) << 16);
        u32(central, offset);
        central += e.name;
    }
    const auto central_offset = static_cast<std::uint32_t>(out.size());
    out += central;
    u32(out, 0x06054b50);
    // The entry count is written twice, for this disk and in total. Both fields hold 16 bits and
    // no ZIP64 record is written, so the list must stay below 65535 entries.
    for (unsigned v : {0u, 0u, static_cast<unsigned>(entries.size()), static_cast<unsigned>(entries.size())}) u16(out, v);
    u32(out, static_cast<std::uint32_t>(central.size()));
    u32(out, central_offset);
    u16(out, 0);
    return out;
}

}  // namespace vellora::testing
