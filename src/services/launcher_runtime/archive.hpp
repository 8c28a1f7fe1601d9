#pragma once
// Unpacking of Java runtime archives (ZIP with deflate, bzip2, xz or zstd
// entries; tar.gz) and of native-library jars, through libarchive.
//
// Nothing an archive says may land outside the destination folder: an entry
// whose path climbs out or is absolute, a link whose target points outside,
// or an entry that would be written through a link already unpacked is
// refused for runtimes (the whole unpack fails) and skipped for native jars.
#include <filesystem>
#include <optional>
#include <stop_token>

namespace vellora::services::launcher_runtime {

// Whether unpacking makes symbolic links. Windows makes links only for
// administrators or in developer mode, and Windows runtimes ship none: there
// a link entry is checked like everywhere, then left out.
#ifdef _WIN32
inline constexpr bool kUnpackMakesLinks = false;
#else
inline constexpr bool kUnpackMakesLinks = true;
#endif

// "jdk-21/bin/java" -> "bin/java"; nullopt when nothing remains. Repeated
// separators and inner "." components vanish; a leading "." counts.
std::optional<std::filesystem::path> strip_first_component(const std::filesystem::path& path);

// Unpack every entry without its first path component into `destination`.
// A stop request ends the unpack (Error) within one block; what was written
// stays for the caller to remove.
void extract_zip_strip_root(const std::filesystem::path& archive, const std::filesystem::path& destination,
                            std::stop_token stop = {});
void extract_tar_gz_strip_root(const std::filesystem::path& archive, const std::filesystem::path& destination,
                               std::stop_token stop = {});

// Unpacks one native jar, keeping its folder structure and leaving out
// META-INF/.
void extract_native_archive(const std::filesystem::path& archive, const std::filesystem::path& natives_directory);

}  // namespace vellora::services::launcher_runtime
