/*
 * Builds a library's repository path from its Maven coordinates.
 */
#include "services/launcher_manifest/maven.hpp"

#include "core/strings.hpp"

namespace vellora::services::launcher_manifest {

std::optional<std::string> maven_library_relative_path(const std::string& name) {
    auto parts = split(name, ':');
    if (parts.size() < 3) return std::nullopt;
    std::string group = replace_all(parts[0], ".", "/");
    const std::string& artifact = parts[1];
    const std::string& version = parts[2];
    std::string path = group + "/" + artifact + "/" + version + "/" + artifact + "-" + version;
    // An empty classifier adds no dash, which lets an extension follow without one:
    // "g:a:1:natives:zip" gives "g/a/1/a-1-natives.zip".
    if (parts.size() >= 4 && !parts[3].empty()) path += "-" + parts[3];
    path += "." + (parts.size() >= 5 ? parts[4] : std::string("jar"));
    return path;
}

}  // namespace vellora::services::launcher_manifest
