#pragma once
// Files compiled into the desktop program (see embed_files.cmake): the UI's
// build output and the program's own script and icon.
#include <cstddef>
#include <string_view>

namespace vellora::app {

struct EmbeddedFile {
    const char* path;  // relative, "/" separated; nullptr ends a table
    const unsigned char* data;
    std::size_t size;
};

// The UI (ui/dist, or a placeholder page when the UI is not built).
const EmbeddedFile* ui_files();
// bridge.js and the icon.
const EmbeddedFile* own_files();

// A file of a table by path; nullptr when absent.
const EmbeddedFile* find_file(const EmbeddedFile* table, std::string_view path);

inline std::string_view as_text(const EmbeddedFile& f) {
    return {reinterpret_cast<const char*>(f.data), f.size};
}

}  // namespace vellora::app
