#pragma once

#include <cstdint>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/outcome.h"

namespace vardel {

// Reads a plain-text data file value by value the way the C runtime's
// fscanf("%d") / fscanf("%f") / fscanf("%s") does (white space of any kind
// separates values; a number is the longest prefix that converts, the rest of
// the word is left for the next read), but always with the C locale, so a
// comma-decimal user locale cannot change what a file means. It counts lines
// so that every error can say where the file went wrong.
//
// Unlike scanf it refuses what no program writes: a float that is not
// finite (nan, inf, or a value such as 1e39 beyond the float range, which
// would become infinite), and a word longer than kMaxWordLength, which can
// only come from a damaged or hostile file and would otherwise be buffered
// whole. Such a word is skipped, so that the next read starts after it.
class TextReader {
public:
    // Far longer than any number a program writes (the widest float in "%f"
    // takes 47 characters, its exact decimal expansion under 200) and than
    // any file name (255 bytes).
    static constexpr size_t kMaxWordLength = 1024;

    TextReader() = default;
    ~TextReader();
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    // Fails with a message naming the file when it cannot be opened or is
    // not a regular file (a FIFO, a device, a folder; a symbolic link must
    // end in a regular file).
    Outcome open(const std::string& path);

    // Each read skips white space first. They return false at the end of the
    // file or when the next word does not convert; fail() then describes why.
    bool readWord(std::string& word);
    bool readInt(int32_t& value);
    bool readFloat(float& value);

    // The failure of the last read, naming the file, the line and `what` was
    // expected there ("the fiber count", "label 3").
    Outcome fail(const std::string& what) const;
    // A failure at the current line that is about the file's content rather
    // than about a read.
    Outcome reject(const std::string& why) const;

    // Whether the last read failed because the file had no more values.
    bool ended() const { return status_ == Status::End; }

    // Line of the last value read (1-based).
    int line() const { return valueLine_; }
    // Bytes not yet consumed; UINT64_MAX when the file's size is unknown.
    uint64_t remainingBytes() const;
    // Whether `values` more values can still be in the file: each needs at
    // least one character and one separator, except the last.
    bool mayHold(uint64_t values) const;

    const std::string& path() const { return path_; }

private:
    enum class Status { Ok, End, NotNumber, OutOfRange, NotFinite, TooLong };
    static constexpr size_t kTooLong = SIZE_MAX;

    bool fill();
    // Skips white space; false at the end of the file.
    bool skipSpace();
    // Moves to the next value and remembers its line; false (status End) at
    // the end of the file.
    bool startValue();
    // Makes sure the whole current word is in the buffer and returns its
    // end; kTooLong (status TooLong, the word skipped) when it is longer than
    // kMaxWordLength.
    size_t wordEnd();
    void skipWord();
    std::string currentWord() const;

    std::FILE* file_ = nullptr;
    std::string path_;
    std::vector<char> buffer_;
    size_t pos_ = 0;
    size_t end_ = 0;
    uint64_t bufferOffset_ = 0;  // file offset of buffer_[0]
    uint64_t fileSize_ = UINT64_MAX;
    bool eof_ = false;
    int line_ = 1;
    int valueLine_ = 1;
    Status status_ = Status::Ok;
    std::string badWord_;
};

// "<path>", as messages show a file.
std::string quotedPath(const std::string& path);
// A text from a file as a message quotes it: its first 64 characters, then
// "..." when there is more, so that a hostile file cannot fill the screen.
std::string cutForMessage(std::string_view text);

// Runs `read` (which parses into temporaries and installs its result only
// at the end) and turns an allocation failure on the way into a refusal
// that names the file, so that no file ends the process by its size. A read
// inside another (a configuration file's companion) lets the failure go on
// to the outer one: running out of memory ends the whole read, which then
// changes nothing, rather than skipping one part.
inline thread_local int guardedReadDepth = 0;  // reads under way, for guardedRead

template <typename Read>
Outcome guardedRead(const std::string& path, Read&& read) {
    struct Depth {
        Depth() { ++guardedReadDepth; }
        ~Depth() { --guardedReadDepth; }
        bool nested() const { return guardedReadDepth > 1; }
    };
    const Depth depth;
    try {
        return read();
    } catch (const std::bad_alloc&) {
        if (depth.nested()) throw;
    } catch (const std::length_error&) {
        if (depth.nested()) throw;
    }
    return Outcome::failed("Not enough memory to read " + quotedPath(path) + ".");
}

// Reads the header word of a format and accepts it when it begins with
// `prefix` ("RES" accepts "RESULT"); `formatName` names the format in the
// message ("a result file").
Outcome readHeaderWord(TextReader& reader, const std::string& prefix, const std::string& formatName);
// Reads a count that must not be negative.
Outcome readCount(TextReader& reader, const std::string& what, int32_t& count);
// Refuses a count whose `values` values cannot all be in the rest of the
// file, before anything is allocated for them.
Outcome checkRoomFor(const TextReader& reader, uint64_t values, int32_t count);

}  // namespace vardel
