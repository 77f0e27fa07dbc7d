#include "data/decimal_float.h"

#include <bit>
#include <cstdint>

namespace vardel {

namespace {

constexpr uint64_t kPow10[] = {1ULL,
                               10ULL,
                               100ULL,
                               1000ULL,
                               10000ULL,
                               100000ULL,
                               1000000ULL,
                               10000000ULL,
                               100000000ULL,
                               1000000000ULL,
                               10000000000ULL,
                               100000000000ULL};
constexpr int kMaxDecimals = 11;  // 10^11 < 2^37: the scaled quotient fits 64 bits
constexpr int kMaxDigits = 19;    // 10^19 - 1 < 2^64

int bitLength(uint64_t v) { return 64 - std::countl_zero(v); }

// Quotient and whether a remainder is left; a constant divisor lets the
// compiler multiply by its reciprocal instead of dividing.
template <uint64_t D>
uint64_t divideBy(uint64_t n, bool& remainder) {
    const uint64_t q = n / D;
    remainder = n - q * D != 0;
    return q;
}

uint64_t dividePow10(uint64_t n, int k, bool& remainder) {
    switch (k) {
        case 0: remainder = false; return n;
        case 1: return divideBy<10ULL>(n, remainder);
        case 2: return divideBy<100ULL>(n, remainder);
        case 3: return divideBy<1000ULL>(n, remainder);
        case 4: return divideBy<10000ULL>(n, remainder);
        case 5: return divideBy<100000ULL>(n, remainder);
        case 6: return divideBy<1000000ULL>(n, remainder);
        case 7: return divideBy<10000000ULL>(n, remainder);
        case 8: return divideBy<100000000ULL>(n, remainder);
        case 9: return divideBy<1000000000ULL>(n, remainder);
        case 10: return divideBy<10000000000ULL>(n, remainder);
        default: return divideBy<100000000000ULL>(n, remainder);
    }
}

}  // namespace

const char* parsePlainDecimal(const char* first, const char* last, float& out) {
    const char* p = first;
    bool negative = false;
    if (p != last && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    // Two tight digit loops; at most 19 digits in all keep m below 2^64.
    uint64_t m = 0;
    const char* start = p;
    while (p != last && static_cast<unsigned>(*p - '0') < 10u) {
        m = m * 10 + static_cast<uint64_t>(*p - '0');
        ++p;
    }
    int digits = static_cast<int>(p - start);
    int decimals = 0;
    if (p != last && *p == '.') {
        ++p;
        const char* fraction = p;
        while (p != last && static_cast<unsigned>(*p - '0') < 10u) {
            m = m * 10 + static_cast<uint64_t>(*p - '0');
            ++p;
        }
        decimals = static_cast<int>(p - fraction);
        digits += decimals;
    }
    if (digits == 0 || digits > kMaxDigits || decimals > kMaxDecimals) return nullptr;
    if (p != last) {
        const char c = *p;
        if (!(c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f')) return nullptr;
    }
    if (m == 0) {
        out = negative ? -0.0f : 0.0f;
        return p;
    }

    // value = m / 10^decimals. Scale m by 2^s so that the integer quotient
    // q carries at least 26 bits: 24 for the significand, one to round on,
    // and the rest together with the remainder decide ties.
    const uint64_t d = kPow10[decimals];
    int s = 27 + bitLength(d) - bitLength(m);
    if (s < 0) s = 0;
    if (bitLength(m) + s > 64) return nullptr;
    bool remainder = false;
    const uint64_t q = dividePow10(m << s, decimals, remainder);

    const int shift = bitLength(q) - 24;  // >= 2
    uint64_t mant = q >> shift;
    const bool roundBit = (q >> (shift - 1)) & 1;
    const bool sticky = remainder || (q & ((uint64_t{1} << (shift - 1)) - 1)) != 0;
    int exponent = shift - s;  // value = mant * 2^exponent
    if (roundBit && (sticky || (mant & 1))) {
        ++mant;
        if (mant == (uint64_t{1} << 24)) {
            mant >>= 1;
            ++exponent;
        }
    }
    const int biased = exponent + 23 + 127;
    if (biased <= 0 || biased >= 255) return nullptr;  // out of the normal range
    const uint32_t bits = (negative ? 0x80000000u : 0u) | (static_cast<uint32_t>(biased) << 23) |
                          (static_cast<uint32_t>(mant) & 0x7FFFFFu);
    out = std::bit_cast<float>(bits);
    return p;
}

}  // namespace vardel
