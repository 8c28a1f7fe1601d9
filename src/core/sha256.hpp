#pragma once
// SHA-256 over OpenSSL's EVP interface (SHA-NI where the processor has it).
#include <memory>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace vellora {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(const void* data, std::size_t size);
    void update(std::string_view data) { update(data.data(), data.size()); }
    // Lower-case hexadecimal digest; the object cannot be used afterwards.
    std::string hex_digest();

private:
    evp_md_ctx_st* ctx_;
};

std::string sha256_hex(std::string_view data);

}  // namespace vellora
