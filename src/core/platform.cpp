/*
 * Turns the system and processor the program was built for into a value, and turns such a value
 * into the words other areas expect. The two settings are chosen by the preprocessor, while the
 * name methods look only at the fields, so they work for a platform other than the host.
 */
#include "core/platform.hpp"

namespace vellora {

Platform Platform::host() {
    // The macros describe the build's target: an x86_64 build run under emulation on an Arm
    // machine still gives X64.
    Platform p;
#if defined(_WIN32)
    p.os = Os::Windows;
#elif defined(__APPLE__)
    p.os = Os::MacOs;
#else
    // Every system that is neither Windows nor Apple's counts as Linux.
    p.os = Os::Linux;
#endif
#if defined(__x86_64__) || defined(_M_X64)
    p.arch = Arch::X64;
#elif defined(__aarch64__) || defined(_M_ARM64)
    p.arch = Arch::Arm64;
#elif defined(__i386__) || defined(_M_IX86)
    p.arch = Arch::X86;
#elif defined(__arm__)
    p.arch = Arch::Arm;
#else
    p.arch = Arch::Other;
#endif
    return p;
}

std::string Platform::os_name() const {
    switch (os) {
        case Os::Windows: return "windows";
        case Os::MacOs: return "osx";
        case Os::Linux: break;
    }
    return "linux";
}

std::string Platform::arch_name() const {
    switch (arch) {
        case Arch::X64: return "x86_64";
        case Arch::Arm64: return "arm64";
        case Arch::X86: return "x86";
        case Arch::Arm: return "arm";
        case Arch::Other: break;
    }
    return "unknown";
}

std::string Platform::env_suffix() const {
    switch (os) {
        case Os::Windows: return "WINDOWS";
        case Os::MacOs: return "MACOS";
        case Os::Linux: break;
    }
    return "LINUX";
}

std::string Platform::update_target() const {
    switch (os) {
        case Os::Windows: return "windows";
        case Os::MacOs: return "darwin";
        case Os::Linux: break;
    }
    return "linux";
}

std::string Platform::update_arch() const {
    switch (arch) {
        case Arch::X64: return "x86_64";
        // Not interchangeable with arch_name(), which calls the same processor "arm64".
        case Arch::Arm64: return "aarch64";
        case Arch::X86: return "i686";
        case Arch::Arm: return "armv7";
        case Arch::Other: break;
    }
    return "unknown";
}

}  // namespace vellora
