/*
 * Looks up a compiled-in file by exact path, scanning until the null path.
 */
#include "app/embedded.hpp"

namespace vellora::app {

const EmbeddedFile* find_file(const EmbeddedFile* table, std::string_view path) {
    for (const EmbeddedFile* f = table; f->path; ++f) {
        if (path == f->path) return f;
    }
    return nullptr;
}

}  // namespace vellora::app
