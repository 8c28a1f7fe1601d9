#pragma once
// The platform the launcher serves: operating system and processor. The core
// takes it as a value so that the Windows x64 behaviour of the reference
// build and the host's own behaviour can both be exercised on any machine.
#include <string>

namespace vellora {

enum class Os { Windows, Linux, MacOs };
enum class Arch { X64, Arm64, X86, Arm, Other };

struct Platform {
    Os os = Os::Windows;
    Arch arch = Arch::X64;

    static Platform host();
    static Platform windows_x64() { return {Os::Windows, Arch::X64}; }
    static Platform linux_x64() { return {Os::Linux, Arch::X64}; }

    // Names used by version rules: "windows", "linux", "osx".
    std::string os_name() const;
    // Names used by version rules: "x86_64", "arm64", "x86", "arm".
    std::string arch_name() const;
    // Upper-case suffix of per-platform configuration keys: "WINDOWS", "LINUX", "MACOS".
    std::string env_suffix() const;
    // Updater target and arch words: "windows"/"linux"/"darwin", "x86_64"/"aarch64"/...
    std::string update_target() const;
    std::string update_arch() const;

    char classpath_separator() const { return os == Os::Windows ? ';' : ':'; }
    // The Java executable named by default in the settings ("javaw.exe" or "java").
    std::string default_java_path() const { return os == Os::Windows ? "javaw.exe" : "java"; }

    bool operator==(const Platform&) const = default;
};

}  // namespace vellora
