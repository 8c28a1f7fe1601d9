#pragma once
// The machine's hardware identifier: 64 upper-case hexadecimal digits, the
// SHA-256 of a source text. Recomputed at every use; never stored.
//
// The source text is PROCESSOR_IDENTIFIER as read (Windows sets it). Where it
// is unset or blank, Linux uses this application's own id derived from the
// machine id, and only when there is none either the fixed fallback key,
// which every such machine shares. Windows keeps PROCESSOR_IDENTIFIER or the
// fallback key.
#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "core/platform.hpp"

namespace vellora::services::hwid {

inline constexpr const char* kFallbackKey = "vellora_launcher_unknown_hwid_v2";

// Where systemd and D-Bus keep the machine id, in the order they are asked.
inline const std::array<std::filesystem::path, 2> kMachineIdFiles = {"/etc/machine-id", "/var/lib/dbus/machine-id"};

// This application's 128-bit id, the message of the keyed hash below. Fixed
// forever: changing it changes every Linux player's identifier.
inline constexpr std::string_view kApplicationId = "2cb9314683404809bcdc2306042266f9";

std::string current_hwid();

// The identifier on `os`, reading the machine id from the first of
// `machine_id_files` that holds a valid one.
std::string hwid_for(Os os, std::span<const std::filesystem::path> machine_id_files);

// The machine id read the way systemd reads it (32 hexadecimal digits, not
// all zero), turned into this application's id as sd_id128_get_machine_app_specific
// does: HMAC-SHA256 keyed by the machine id over kApplicationId, the first 16
// bytes marked as a version 4 UUID, as 32 lower-case hexadecimal digits. The
// machine id itself never leaves this function. nullopt when no file holds one.
std::optional<std::string> machine_app_specific_id(std::span<const std::filesystem::path> machine_id_files);

}  // namespace vellora::services::hwid
