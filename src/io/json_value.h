#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vardel {

struct JsonMember;

// A parsed JSON value: enough of JSON for the small headers of TRX files.
struct JsonValue {
    enum class Kind { Null, Boolean, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0.0;
    std::string text;  // a string's value, or a number as written
    std::vector<JsonValue> items;
    std::vector<JsonMember> members;  // of an object, in file order

    // The member named `key` of an object (the first, if repeated).
    const JsonValue* find(std::string_view key) const;
    // A number written as a whole number without sign, exponent or
    // fraction that fits 64 bits.
    std::optional<uint64_t> asUnsigned() const;
};

struct JsonMember {
    std::string key;
    JsonValue value;
};

// Parses one JSON document (RFC 8259; nesting at most 64 deep). On failure
// `error` says what and where.
std::optional<JsonValue> parseJson(std::string_view text, std::string& error);

// `s` as a JSON string literal, quotes included.
std::string jsonQuoted(std::string_view s);

}  // namespace vardel
