/*
 * Creates the stall error and later recognises it by its kind alone, so both functions must use
 * the same ErrorKind.
 */
#include "services/http/stall.hpp"

#include "services/http/client.hpp"

namespace vellora::services::http {

Error stall_error(const std::string& host, std::chrono::milliseconds limit) {
    return Error(ErrorKind::network_stalled, fmt::format("no data from {} for {}", host, duration_text(limit)));
}

std::optional<std::string> stall_in(const std::exception& error) {
    // An exception that isn't an Error gives null here, hence nullopt.
    const auto* chained = dynamic_cast<const Error*>(&error);
    if (!chained || chained->kind() != ErrorKind::network_stalled) return std::nullopt;
    return chained->kind_message();
}

}  // namespace vellora::services::http
