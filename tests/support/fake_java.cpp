#include "support/fake_java.hpp"

#include <fstream>

#include "platform/utf8_path.hpp"

namespace fs = std::filesystem;

namespace vellora::testing {

fs::path write_fake_java(const fs::path& bin) {
    fs::create_directories(bin);
#ifdef _WIN32
    const fs::path program = platform::utf8_path(VELLORA_FAKE_JAVA_PATH);
    for (const char* name : {"java.exe", "javaw.exe"}) {
        fs::copy_file(program, bin / name, fs::copy_options::overwrite_existing);
    }
    return bin / "java.exe";
#else
    const fs::path java = bin / "java";
    std::ofstream(java, std::ios::binary) << "#!/bin/sh\necho 'openjdk version \"" << kFakeJavaVersion
                                          << "\" 2024-01-16' >&2\n";
    fs::permissions(java, fs::perms::owner_all);
    return java;
#endif
}

}  // namespace vellora::testing
