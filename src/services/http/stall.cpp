#include "services/http/stall.hpp"

#include "services/http/client.hpp"

namespace vellora::services::http {
namespace {

constexpr std::string_view kPrefix = "no data from ";
constexpr std::string_view kFor = " for ";

}  // namespace

Error stall_error(const std::string& host, std::chrono::milliseconds limit) {
    return Error(fmt::format("{}{}{}{}", kPrefix, host, kFor, duration_text(limit)));
}

std::optional<std::string> stall_in(const std::exception& error) {
    const auto* chained = dynamic_cast<const Error*>(&error);
    if (!chained) return std::nullopt;
    // Only stall_error words a message this way.
    for (const auto& message : chained->chain()) {
        if (message.starts_with(kPrefix) && message.find(kFor, kPrefix.size()) != std::string::npos) return message;
    }
    return std::nullopt;
}

}  // namespace vellora::services::http
