#pragma once
// The game server a launch joins: the catalogue entry's address, normalised
// like the status query's and checked before it reaches the game's command
// line, so an entry can never smuggle an option into it.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "models/catalogue.hpp"
#include "models/settings.hpp"

namespace vellora::services::launcher_runtime {

struct JoinTarget {
    std::string host;  // a host name, an IPv4 address or a bare IPv6 address
    std::uint16_t port = 0;

    std::string port_text() const { return std::to_string(port); }
    // "host:port", with an IPv6 address in brackets.
    std::string address() const;
    bool operator==(const JoinTarget&) const = default;
};

// A checked target, or why there is none (for the log).
using JoinDecision = std::variant<JoinTarget, std::string>;

// Checks one host and port: a host name of DNS labels, an IPv4 or an IPv6
// address (at most 253 characters, no space, no leading '-') and a decimal
// port in 1..65535.
JoinDecision check_join_target(const std::string& host, const std::string& port);

// Where Play takes the player for `profile`: the entry's checked server
// when it names one and the player has not turned joining off for it.
JoinDecision join_decision(const models::ServerProfile& profile, const models::LauncherSettings& settings);

}  // namespace vellora::services::launcher_runtime
