#include "io/text_writer.h"

#include <charconv>

namespace vardel {

void TextWriter::integer(int32_t value) {
    char digits[16];
    const auto r = std::to_chars(digits, digits + sizeof digits, value);
    out_.write(digits, static_cast<size_t>(r.ptr - digits));
}

void TextWriter::real(float value) {
    // The widest float in fixed notation with six decimals takes 47 chars.
    char digits[64];
    const auto r = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6);
    out_.write(digits, static_cast<size_t>(r.ptr - digits));
}

void TextWriter::exact(float value) {
    char digits[32];
    const auto r = std::to_chars(digits, digits + sizeof digits, value);
    out_.write(digits, static_cast<size_t>(r.ptr - digits));
}

}  // namespace vardel
