#pragma once
// A runnable stand-in for a Java runtime's launcher in `bin`: it answers
// `-version` like OpenJDK 21.0.2 does (on standard error). POSIX: a shell
// script `bin/java`; Windows: the stand-in program as `bin/java.exe` and
// `bin/javaw.exe`.
#include <filesystem>

namespace vellora::testing {

inline constexpr const char* kFakeJavaVersion = "21.0.2";

// Returns the path of `java` (`java.exe` on Windows).
std::filesystem::path write_fake_java(const std::filesystem::path& bin);

}  // namespace vellora::testing
