#include "services/secrets/vault.hpp"

#include "core/error.hpp"
#include "services/secrets/secrets.hpp"

namespace vellora::services::secrets {

std::string sealed_payload(std::string_view stored) {
    std::string sealed;
    // Every prefix has the same length.
    if (!base64_decode(stored.substr(kLegacyPrefix.size()), sealed)) throw Error("protected value is damaged");
    return sealed;
}

}  // namespace vellora::services::secrets
