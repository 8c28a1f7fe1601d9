#pragma once
// A runnable stand-in for a Java runtime's launcher in `bin`: it answers
// `-version` like OpenJDK 21.0.2 does (on standard error). Started with an
// argument `--read-input` (as a game, from a version document's arguments)
// it prints "reading input", reads its standard input to the end and prints
// "input ended after N bytes". POSIX: a shell script `bin/java`; Windows:
// the stand-in program as `bin/java.exe` and `bin/javaw.exe`.
#include <filesystem>
#include <string>
#include <vector>

namespace vellora::testing {

inline constexpr const char* kFakeJavaVersion = "21.0.2";

// Returns the path of `java` (`java.exe` on Windows).
std::filesystem::path write_fake_java(const std::filesystem::path& bin);

// What the Windows stand-in wrote to VELLORA_FAKE_JAVA_RECORD: the command
// line exactly as Windows handed it over, and the arguments the C runtime
// reads back from it (the program first).
struct FakeJavaRecord {
    std::string line;
    std::vector<std::string> argv;
};
FakeJavaRecord read_fake_java_record(const std::filesystem::path& file);

}  // namespace vellora::testing
