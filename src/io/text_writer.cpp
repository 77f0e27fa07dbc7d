#include "io/text_writer.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#include "io/text_reader.h"

namespace vardel {
namespace {

constexpr size_t kFlushSize = size_t{1} << 20;

}  // namespace

TextWriter::~TextWriter() {
    if (file_) std::fclose(file_);
}

Outcome TextWriter::open(const std::string& path) {
    path_ = path;
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) return Outcome::failed("Cannot write " + quotedPath(path) + ": " + std::strerror(errno));
    buffer_.reserve(kFlushSize + 128);
    return Outcome::done();
}

void TextWriter::flushIfFull() {
    if (buffer_.size() < kFlushSize) return;
    if (!failed_ && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
        failed_ = true;
        error_ = errno;
    }
    buffer_.clear();
}

void TextWriter::text(std::string_view s) {
    buffer_.append(s);
    flushIfFull();
}

void TextWriter::integer(int32_t value) {
    char digits[16];
    const auto r = std::to_chars(digits, digits + sizeof digits, value);
    buffer_.append(digits, r.ptr);
    flushIfFull();
}

void TextWriter::real(float value) {
    // The widest float in fixed notation with six decimals takes 47 chars.
    char digits[64];
    const auto r = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6);
    buffer_.append(digits, r.ptr);
    flushIfFull();
}

void TextWriter::exact(float value) {
    char digits[32];
    const auto r = std::to_chars(digits, digits + sizeof digits, value);
    buffer_.append(digits, r.ptr);
    flushIfFull();
}

Outcome TextWriter::finish() {
    if (!file_) return Outcome::failed("Cannot write " + quotedPath(path_));
    if (!failed_ && !buffer_.empty() &&
        std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
        failed_ = true;
        error_ = errno;
    }
    buffer_.clear();
    if (std::fclose(file_) != 0 && !failed_) {
        failed_ = true;
        error_ = errno;
    }
    file_ = nullptr;
    if (failed_)
        return Outcome::failed("Could not write all of " + quotedPath(path_) + ": " +
                               std::strerror(error_ ? error_ : EIO));
    return Outcome::done();
}

}  // namespace vardel
