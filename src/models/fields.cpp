/*
 * Checks that a record is an object and looks up its keys.
 */
#include "models/fields.hpp"

namespace vellora::models {

// Only a reference is kept, so the object must outlive the reader.
FieldReader::FieldReader(const json& object, const char* record) : object_(object) {
    if (!object.is_object()) throw Error(ErrorKind::manifest_invalid, fmt::format("invalid type: expected {} to be an object", record));
}

const json* FieldReader::find(const char* key, const char* alias) const {
    // A key holding null still counts as found and hides the alias.
    if (auto it = object_.find(key); it != object_.end()) return &*it;
    if (alias) {
        if (auto it = object_.find(alias); it != object_.end()) return &*it;
    }
    return nullptr;
}

}  // namespace vellora::models
