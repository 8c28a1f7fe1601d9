#pragma once
// Reading and writing record fields. Every record of the UI contract and of
// the stored files goes through these helpers, so the JSON rules are in one
// place: required keys fail naming the key, optional keys may be missing or
// null and are written as null, aliases are accepted on input only, unknown
// keys are ignored, and keys are written in declaration order.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/json.hpp"

namespace vellora::models {

// Converts one JSON value to a field type; throws Error describing the
// expected type. Specialised for the field types records use.
template <typename T>
struct FieldCodec;

template <>
struct FieldCodec<std::string> {
    static constexpr const char* name = "a string";
    static std::optional<std::string> decode(const json& v) {
        if (!v.is_string()) return std::nullopt;
        return v.get<std::string>();
    }
    static ordered_json encode(const std::string& v) { return v; }
};

template <>
struct FieldCodec<bool> {
    static constexpr const char* name = "a boolean";
    static std::optional<bool> decode(const json& v) {
        if (!v.is_boolean()) return std::nullopt;
        return v.get<bool>();
    }
    static ordered_json encode(bool v) { return v; }
};

template <>
struct FieldCodec<std::int64_t> {
    static constexpr const char* name = "an i64";
    static std::optional<std::int64_t> decode(const json& v) {
        if (v.is_number_unsigned()) {
            auto u = v.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
            return static_cast<std::int64_t>(u);
        }
        if (v.is_number_integer()) return v.get<std::int64_t>();
        return std::nullopt;
    }
    static ordered_json encode(std::int64_t v) { return v; }
};

template <typename U, const char* Name>
struct UnsignedCodec {
    static constexpr const char* name = Name;
    static std::optional<U> decode(const json& v) {
        if (v.is_number_unsigned()) {
            auto u = v.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(static_cast<U>(-1))) return std::nullopt;
            return static_cast<U>(u);
        }
        if (v.is_number_integer() && v.get<std::int64_t>() >= 0) {
            auto u = static_cast<std::uint64_t>(v.get<std::int64_t>());
            if (u > static_cast<std::uint64_t>(static_cast<U>(-1))) return std::nullopt;
            return static_cast<U>(u);
        }
        return std::nullopt;
    }
    static ordered_json encode(U v) { return static_cast<std::uint64_t>(v); }
};

inline constexpr char u8_name[] = "a u8";
inline constexpr char u32_name[] = "a u32";
inline constexpr char u64_name[] = "a u64";
template <>
struct FieldCodec<std::uint8_t> : UnsignedCodec<std::uint8_t, u8_name> {};
template <>
struct FieldCodec<std::uint32_t> : UnsignedCodec<std::uint32_t, u32_name> {};
template <>
struct FieldCodec<std::uint64_t> : UnsignedCodec<std::uint64_t, u64_name> {};

template <>
struct FieldCodec<double> {
    static constexpr const char* name = "an f64";
    static std::optional<double> decode(const json& v) {
        if (!v.is_number()) return std::nullopt;
        return v.get<double>();
    }
    // Non-finite numbers have no JSON form: they are written as null.
    static ordered_json encode(double v) { return std::isfinite(v) ? ordered_json(v) : ordered_json(nullptr); }
};

// Any JSON value, passed through unchanged.
template <>
struct FieldCodec<json> {
    static constexpr const char* name = "any value";
    static std::optional<json> decode(const json& v) { return v; }
    static ordered_json encode(const json& v) { return ordered_json::parse(v.dump()); }
};

template <typename T>
struct FieldCodec<std::vector<T>> {
    static constexpr const char* name = "an array";
    static std::optional<std::vector<T>> decode(const json& v) {
        if (!v.is_array()) return std::nullopt;
        std::vector<T> out;
        out.reserve(v.size());
        for (const auto& element : v) {
            auto item = FieldCodec<T>::decode(element);
            if (!item) throw Error(fmt::format("invalid array element: expected {}", FieldCodec<T>::name));
            out.push_back(std::move(*item));
        }
        return out;
    }
    static ordered_json encode(const std::vector<T>& v) {
        ordered_json out = ordered_json::array();
        for (const auto& item : v) out.push_back(FieldCodec<T>::encode(item));
        return out;
    }
};

// Records are codecs too: any type with static from_json / member to_json.
template <typename R>
    requires requires(const json& j, const R& r) {
        { R::from_json(j) } -> std::same_as<R>;
        { r.to_json() } -> std::same_as<ordered_json>;
    }
struct FieldCodec<R> {
    static constexpr const char* name = "an object";
    static std::optional<R> decode(const json& v) { return R::from_json(v); }
    static ordered_json encode(const R& v) { return v.to_json(); }
};

// Reads the fields of one record from a JSON object.
class FieldReader {
public:
    FieldReader(const json& object, const char* record);

    template <typename T>
    T required(const char* key, const char* alias = nullptr) const {
        const json* v = find(key, alias);
        if (!v || v->is_null()) throw Error(fmt::format("missing field `{}`", key));
        return decode<T>(*v, key);
    }

    template <typename T>
    std::optional<T> optional(const char* key, const char* alias = nullptr) const {
        const json* v = find(key, alias);
        if (!v || v->is_null()) return std::nullopt;
        return decode<T>(*v, key);
    }

    template <typename T>
    T or_default(const char* key, T fallback) const {
        auto value = optional<T>(key);
        return value ? std::move(*value) : std::move(fallback);
    }

private:
    const json* find(const char* key, const char* alias) const;

    template <typename T>
    T decode(const json& v, const char* key) const {
        std::optional<T> out;
        try {
            out = FieldCodec<T>::decode(v);
        } catch (const Error& e) {
            throw Error(fmt::format("invalid value for `{}`", key), e);
        }
        if (!out) throw Error(fmt::format("invalid type for `{}`: expected {}", key, FieldCodec<T>::name));
        return std::move(*out);
    }

    const json& object_;
};

// Writes fields in the order they are added; absent optionals become null.
class FieldWriter {
public:
    template <typename T>
    FieldWriter& add(const char* key, const T& value) {
        out_[key] = FieldCodec<T>::encode(value);
        return *this;
    }
    template <typename T>
    FieldWriter& add(const char* key, const std::optional<T>& value) {
        out_[key] = value ? FieldCodec<T>::encode(*value) : ordered_json(nullptr);
        return *this;
    }
    ordered_json done() { return std::move(out_); }

private:
    ordered_json out_ = ordered_json::object();
};

// Parse helpers shared by every record type.
template <typename R>
R parse_record(const std::string& text) {
    json value;
    try {
        value = json::parse(text);
    } catch (const json::parse_error& e) {
        throw Error(e.what());
    }
    return R::from_json(value);
}

template <typename R>
std::string to_compact_text(const R& record) {
    return to_compact(record.to_json());
}

template <typename R>
std::string to_pretty_text(const R& record) {
    return to_pretty(record.to_json());
}

}  // namespace vellora::models
