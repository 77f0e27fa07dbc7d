#pragma once

namespace vardel {

// Converts a plain decimal token ([+-]digits[.digits], at most 19
// significant digits and 11 decimals: what "%f" writes) to the nearest float,
// ties to even, exactly as strtof would, using integer arithmetic only.
// The token starts at `first` and ends at the first white space or `last`;
// returns the end of the token. Returns nullptr, leaving `out` alone, for
// anything else (exponents, inf, hex, long digit strings, stray characters):
// the caller then uses a general conversion.
const char* parsePlainDecimal(const char* first, const char* last, float& out);

}  // namespace vardel
