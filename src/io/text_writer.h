#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "common/outcome.h"

namespace vardel {

// Writes a plain-text data file with the C runtime's "%d" and "%f" layouts,
// always in the C locale (a user locale with a decimal comma would otherwise
// make files that no reader accepts). Output is buffered; every write error,
// including one at close, is reported by finish().
class TextWriter {
public:
    TextWriter() = default;
    ~TextWriter();
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    // Fails with a message naming the file when it cannot be created.
    Outcome open(const std::string& path);

    void text(std::string_view s);
    void character(char c) { buffer_.push_back(c); }
    // As printf("%d").
    void integer(int32_t value);
    // As printf("%f"): fixed notation, six decimals.
    void real(float value);
    // The shortest text that reads back as exactly `value` ("0.1", "1e-05"):
    // for formats whose values must survive a round trip unchanged.
    void exact(float value);

    // Flushes and closes; fails when any byte could not be written.
    Outcome finish();

private:
    void flushIfFull();

    std::FILE* file_ = nullptr;
    std::string path_;
    std::string buffer_;
    bool failed_ = false;
    int error_ = 0;
};

}  // namespace vardel
