#pragma once
// The error of a transfer in which nothing moved for the stall limit, and
// that error found again beneath whatever context callers put around it.
// The player is shown the stall itself: "no data from api.example for 30 s"
// says what happened, the "request failed for <url>" around it does not.
#include <chrono>
#include <exception>
#include <optional>
#include <string>

#include "core/error.hpp"

namespace vellora::services::http {

// "no data from <host> for <limit>".
Error stall_error(const std::string& host, std::chrono::milliseconds limit);

// The stall's message when `error` is of kind network.stalled (a stall that
// any context was put around), else nullopt.
std::optional<std::string> stall_in(const std::exception& error);

}  // namespace vellora::services::http
