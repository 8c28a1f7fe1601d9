// Windows seals with DPAPI instead and has no key file.
#include "core/error.hpp"
#include "services/secrets/key_file.hpp"

namespace vellora::services::secrets {

std::optional<std::string> KeyFile::read() const { return std::nullopt; }
std::string KeyFile::read_or_create() const { throw Error("key files are not used on Windows"); }
void KeyFile::create() const { throw Error("key files are not used on Windows"); }

}  // namespace vellora::services::secrets
