#include "services/hwid/hwid.hpp"

#include <cstdlib>

#include "core/sha256.hpp"
#include "core/strings.hpp"

namespace vellora::services::hwid {

std::string current_hwid() {
    std::string source;
    if (const char* raw = std::getenv("PROCESSOR_IDENTIFIER")) {
        std::string value(raw);
        if (utf8_lossy(value) == value && !is_blank(value)) source = value;
    }
    if (is_blank(source)) source += kFallbackKey;
    return to_upper_ascii(sha256_hex(source));
}

}  // namespace vellora::services::hwid
