#pragma once
// Removes secrets from what goes into a diagnostic bundle: the exact values
// the launcher holds (tokens, the saved password, the e-mail, the hardware
// id) wherever they appear, and anything shaped like one (secret_shapes.hpp).
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/secret_values.hpp"
#include "services/diagnostics/secret_shapes.hpp"

namespace vellora::services::diagnostics {

class Redactor {
public:
    // An exact value to remove; values shorter than 3 characters are too
    // common to tell apart and are left to the shapes.
    void add_secret(std::string value);

    // Line by line: the known values first, then the shapes.
    std::string text(std::string_view input) const;
    // Values under secret-named keys go whole; every other string is
    // passed through `text`.
    ordered_json document(const ordered_json& value) const;

    // The secrets of the player signed in on this computer: the stored
    // session, saved credentials and profile, and the hardware id.
    static Redactor for_this_computer();

private:
    SecretValues secrets_;
};

}  // namespace vellora::services::diagnostics
