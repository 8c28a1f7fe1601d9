#include "support/fake_java.hpp"

#include <fstream>

#include "platform/utf8_path.hpp"
#include "support/sandbox.hpp"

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
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before anyone can run it.
    std::ofstream(java, std::ios::binary)
        << "#!/bin/sh\n"
           "for a in \"$@\"; do\n"
           "  if [ \"$a\" = --read-input ]; then\n"
           "    echo 'reading input'\n"
           "    echo \"input ended after $(wc -c | tr -d ' ') bytes\"\n"
           "    exit 0\n"
           "  fi\n"
           "done\n"
           "echo 'openjdk version \""
        << kFakeJavaVersion << "\" 2024-01-16' >&2\n";
    // A newly created file is not executable, so starting the script would fail without this.
    fs::permissions(java, fs::perms::owner_all);
    return java;
#endif
}

// Entries are "line N:text" and "arg N:text", each followed by a line break;
// the byte count comes first so that any text reads back.
FakeJavaRecord read_fake_java_record(const fs::path& file) {
    const std::string text = read_file(file);
    FakeJavaRecord r;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto space = text.find(' ', at);
        const auto colon = text.find(':', space);
        // Text with no further label ends the reading and keeps the entries found so far.
        if (space == std::string::npos || colon == std::string::npos) break;
        const std::string label = text.substr(at, space - at);
        const std::size_t size = std::stoul(text.substr(space + 1, colon - space - 1));
        (label == "line" ? r.line : r.argv.emplace_back()) = text.substr(colon + 1, size);
        at = colon + 1 + size + 1;
    }
    return r;
}

}  // namespace vellora::testing
