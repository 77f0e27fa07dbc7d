#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace vardel {

// The value types of the arrays a tractography file may carry, by the
// names TRX gives them ("float16", "uint32").
enum class ScalarType : uint8_t { Int8, Int16, Int32, Int64, UInt8, UInt16, UInt32, UInt64, Float16, Float32, Float64 };

size_t scalarTypeSize(ScalarType type);
const char* scalarTypeName(ScalarType type);
std::optional<ScalarType> scalarTypeFromName(std::string_view name);

// IEEE 754 binary16 to binary32, exactly: every half value, subnormals,
// infinities and NaNs included, has one float that equals it.
inline float halfToFloat(uint16_t h) {
    const uint32_t sign = uint32_t(h & 0x8000u) << 16;
    const uint32_t exponent = (h >> 10) & 0x1fu;
    uint32_t mantissa = h & 0x3ffu;
    uint32_t bits;
    if (exponent == 0) {
        if (mantissa == 0) {
            bits = sign;
        } else {
            // A subnormal half is a normal float: shift the mantissa up to
            // its leading one and lower the exponent by as much.
            uint32_t shift = 0;
            while ((mantissa & 0x400u) == 0) {
                mantissa <<= 1;
                ++shift;
            }
            bits = sign | ((113u - shift) << 23) | ((mantissa & 0x3ffu) << 13);
        }
    } else if (exponent == 31) {
        bits = sign | 0x7f800000u | (mantissa << 13);
    } else {
        bits = sign | ((exponent + 112u) << 23) | (mantissa << 13);
    }
    return std::bit_cast<float>(bits);
}

// Value `index` of a little-endian array of `type`, as a float (64-bit
// integers and doubles rounded to the nearest float).
float scalarAsFloat(const uint8_t* data, ScalarType type, size_t index);

// Little-endian loads from unaligned bytes; the files are little-endian
// unless a header says otherwise.
static_assert(std::endian::native == std::endian::little, "the readers assume a little-endian host");

template <typename T>
inline T loadLittle(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
inline T loadBig(const uint8_t* p) {
    uint8_t swapped[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i) swapped[i] = p[sizeof(T) - 1 - i];
    T v;
    std::memcpy(&v, swapped, sizeof v);
    return v;
}

}  // namespace vardel
