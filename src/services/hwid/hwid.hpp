#pragma once
// The machine's hardware identifier: 64 upper-case hexadecimal digits, the
// SHA-256 of PROCESSOR_IDENTIFIER as read (or of a fixed fallback key when it
// is unset or blank). Recomputed at every use; never stored.
#include <string>

namespace vellora::services::hwid {

inline constexpr const char* kFallbackKey = "vellora_launcher_unknown_hwid_v2";

std::string current_hwid();

}  // namespace vellora::services::hwid
