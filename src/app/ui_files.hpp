#pragma once
// The app's pages as both shells serve them: the embedded UI by path, with
// the test hook's page in place of index.html, and content types.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vellora::app {

inline constexpr const char* kEntryPath = "index.html";

struct ServedFile {
    const void* data;  // lives for the whole run
    std::size_t size;
};

// The file at a relative path ("" means index.html); nullopt when absent.
std::optional<ServedFile> app_file(std::string_view path);

// Content type of a file by its extension.
std::string content_type_for(std::string_view path);

}  // namespace vellora::app
