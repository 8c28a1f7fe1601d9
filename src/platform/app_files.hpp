#pragma once
// The system's side of files that must stay the player's own and never be
// seen half-written: owner-only modes, replacing a file in one step, and
// appending whole lines. POSIX in app_files_posix.cpp; on Windows
// (app_files_win.cpp) files below the profile take its access list, which is
// the player's own, so there are no modes to narrow.
#include <filesystem>
#include <string>

namespace vellora::platform {

// Narrows a regular file that others could read to 0600 (links are left).
void narrow_to_owner(const std::filesystem::path& file);

// Makes a folder 0700 when it is wider, and narrows the files it holds
// with it (a folder left wide by an earlier version).
void keep_folder_private(const std::filesystem::path& folder);

// The mode a file written in place of `target` gets: the old file's own when
// `keep_existing_mode` and it is a regular file (a link is replaced, not
// followed), else `new_file_mode`.
unsigned mode_for_replacement(const std::filesystem::path& target, unsigned new_file_mode, bool keep_existing_mode);

// Whether this user may write into `path` (a folder or a file).
bool may_write(const std::filesystem::path& path);

// Moves `temp` over `target` in one step and puts the new name on the disk.
// "" on success, else the system's reason.
std::string replace_file(const std::filesystem::path& temp, const std::filesystem::path& target);

// Appends `line` and a newline to `path` (made owner-only when missing) in
// one write, so concurrent writers never interleave mid-line. Throws
// vellora::Error "failed to open <path>" when the file cannot be opened.
void append_line(const std::filesystem::path& path, const std::string& line);

}  // namespace vellora::platform
