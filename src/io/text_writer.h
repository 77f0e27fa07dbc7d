#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/outcome.h"
#include "io/binary_file.h"

namespace vardel {

// Writes a plain-text data file with the C runtime's "%d" and "%f" layouts,
// always in the C locale (a user locale with a decimal comma would otherwise
// make files that no reader accepts). The bytes go through a BinaryWriter:
// written aside and put in place whole, every error reported by finish().
class TextWriter {
public:
    // Fails with a message naming the file when it cannot be created.
    Outcome open(const std::string& path) { return out_.open(path); }

    void text(std::string_view s) { out_.write(s.data(), s.size()); }
    void character(char c) { out_.write(&c, 1); }
    // As printf("%d").
    void integer(int32_t value);
    // As printf("%f"): fixed notation, six decimals.
    void real(float value);
    // The shortest text that reads back as exactly `value` ("0.1", "1e-05"):
    // for formats whose values must survive a round trip unchanged.
    void exact(float value);

    // Puts the file in place (or, with a group, finishes it aside for the
    // group to put in place); fails, leaving the previous file as it was,
    // when any byte could not be written.
    Outcome finish(AtomicFileGroup* group = nullptr) { return out_.finish(group); }

private:
    BinaryWriter out_;
};

}  // namespace vardel
