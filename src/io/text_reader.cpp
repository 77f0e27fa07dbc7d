#include "io/text_reader.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <cmath>

#include "common/regular_file.h"

namespace vardel {
namespace {

constexpr size_t kChunk = size_t{1} << 18;

// The C runtime's conversions follow the process locale, which a GUI toolkit
// sets from the user's environment; files are always in the C locale.
locale_t cLocale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// White space as scanf skips it.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Whether a word that converted to a non-finite float spelled it out
// ("inf", "-nan", "infinity") rather than overflowed ("1e39").
bool namesNonFinite(const char* word) {
    if (*word == '+' || *word == '-') ++word;
    const char c = static_cast<char>(*word | 0x20);
    return c == 'i' || c == 'n';
}

}  // namespace

std::string quotedPath(const std::string& path) { return "\"" + path + "\""; }

std::string cutForMessage(std::string_view text) {
    constexpr size_t kShown = 64;
    if (text.size() <= kShown) return std::string(text);
    size_t cut = kShown;
    // Never end inside a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + "...";
}

TextReader::~TextReader() {
    if (file_) std::fclose(file_);
}

Outcome TextReader::open(const std::string& path) {
    path_ = path;
    std::string why;
    uint64_t size = 0;
    file_ = openRegularFile(path, size, why);
    if (!file_) return Outcome::failed("Cannot open " + quotedPath(path) + ": " + why);
    fileSize_ = size;
    // One spare byte past the data lets a word be terminated in place. A
    // small file gets a small buffer (it grows if the file does).
    buffer_.resize(static_cast<size_t>(std::min<uint64_t>(kChunk, size + 1)) + 1);
    return Outcome::done();
}

bool TextReader::fill() {
    if (eof_ || !file_) return false;
    if (pos_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
        bufferOffset_ += pos_;
        end_ -= pos_;
        pos_ = 0;
    }
    if (end_ + 1 >= buffer_.size()) buffer_.resize(buffer_.size() * 2);
    const size_t want = buffer_.size() - 1 - end_;
    const size_t got = std::fread(buffer_.data() + end_, 1, want, file_);
    end_ += got;
    // A read error ends the data like the end of the file does: whatever is
    // missing is then reported as missing.
    if (got < want) eof_ = true;
    return got > 0;
}

bool TextReader::skipSpace() {
    for (;;) {
        while (pos_ < end_) {
            const char c = buffer_[pos_];
            if (!isSpace(c)) return true;
            if (c == '\n') ++line_;
            ++pos_;
        }
        if (!fill()) return false;
    }
}

size_t TextReader::wordEnd() {
    size_t e = pos_;
    for (;;) {
        const size_t limit = std::min(end_, pos_ + kMaxWordLength + 1);
        while (e < limit && !isSpace(buffer_[e])) ++e;
        if (e - pos_ > kMaxWordLength) {
            status_ = Status::TooLong;
            badWord_ = currentWord();
            skipWord();
            return kTooLong;
        }
        if (e < end_ || eof_) return e;
        const size_t offset = e - pos_;
        fill();  // moves the word to the front of the buffer
        e = pos_ + offset;
    }
}

void TextReader::skipWord() {
    for (;;) {
        while (pos_ < end_ && !isSpace(buffer_[pos_])) ++pos_;
        if (pos_ < end_ || !fill()) return;
    }
}

std::string TextReader::currentWord() const {
    size_t e = pos_;
    while (e < end_ && !isSpace(buffer_[e])) ++e;
    return cutForMessage(std::string_view(buffer_.data() + pos_, e - pos_));
}

bool TextReader::startValue() {
    const bool found = skipSpace();
    if (!found) status_ = Status::End;
    valueLine_ = line_;
    return found;
}

bool TextReader::readWord(std::string& word) {
    if (!startValue()) return false;
    const size_t e = wordEnd();
    if (e == kTooLong) return false;
    word.assign(buffer_.data() + pos_, e - pos_);
    pos_ = e;
    status_ = Status::Ok;
    return true;
}

bool TextReader::readInt(int32_t& value) {
    if (!startValue()) return false;
    const size_t e = wordEnd();
    if (e == kTooLong) return false;
    const char saved = buffer_[e];
    buffer_[e] = '\0';
    char* start = buffer_.data() + pos_;
    char* stop = start;
    errno = 0;
    const long long v = strtoll_l(start, &stop, 10, cLocale());
    const bool overflow = errno == ERANGE;
    buffer_[e] = saved;
    if (stop == start) {
        status_ = Status::NotNumber;
        badWord_ = currentWord();
        return false;
    }
    if (overflow || v < INT32_MIN || v > INT32_MAX) {
        status_ = Status::OutOfRange;
        badWord_ = cutForMessage(std::string_view(start, static_cast<size_t>(stop - start)));
        return false;
    }
    value = static_cast<int32_t>(v);
    pos_ += static_cast<size_t>(stop - start);
    status_ = Status::Ok;
    return true;
}

bool TextReader::readFloat(float& value) {
    if (!startValue()) return false;
    const size_t e = wordEnd();
    if (e == kTooLong) return false;
    char* start = buffer_.data() + pos_;
    const char* stop = start;
    float v = 0.0f;
    // from_chars rounds exactly as strtof does and is several times faster;
    // the forms it does not take as scanf's "%f" does (a '+' sign, hex
    // digits, a value beyond the float range, which becomes infinite) go
    // through strtof.
    const bool plain = start[0] != '+' && !(e - pos_ > 1 && (start[1] == 'x' || start[1] == 'X')) &&
                       !(e - pos_ > 2 && start[0] == '-' && (start[2] == 'x' || start[2] == 'X'));
    const auto quick = std::from_chars(start, buffer_.data() + e, v);
    if (plain && quick.ec == std::errc()) {
        stop = quick.ptr;
    } else {
        const char saved = buffer_[e];
        buffer_[e] = '\0';
        char* end = start;
        v = strtof_l(start, &end, cLocale());
        stop = end;
        buffer_[e] = saved;
    }
    if (stop == start) {
        status_ = Status::NotNumber;
        badWord_ = currentWord();
        return false;
    }
    // An infinite or NaN coordinate or distance would spread into every
    // measure, table and clustering computed from it.
    if (!std::isfinite(v)) {
        status_ = namesNonFinite(start) ? Status::NotFinite : Status::OutOfRange;
        badWord_ = cutForMessage(std::string_view(start, static_cast<size_t>(stop - start)));
        return false;
    }
    value = v;
    pos_ += static_cast<size_t>(stop - start);
    status_ = Status::Ok;
    return true;
}

Outcome TextReader::reject(const std::string& why) const {
    return Outcome::failed(quotedPath(path_) + ", line " + std::to_string(valueLine_) + ": " + why);
}

Outcome TextReader::fail(const std::string& what) const {
    switch (status_) {
        case Status::End:
            return reject("the file ends early (" + what + " is missing)");
        case Status::NotNumber:
            return reject("\"" + badWord_ + "\" is not a number (expected " + what + ")");
        case Status::OutOfRange:
            return reject(badWord_ + " is out of range (expected " + what + ")");
        case Status::NotFinite:
            return reject("\"" + badWord_ + "\" is not a finite number (expected " + what + ")");
        case Status::TooLong:
            return reject("\"" + badWord_ + "\" is longer than any number or name (more than " +
                          std::to_string(kMaxWordLength) + " characters; expected " + what + ")");
        case Status::Ok:
            break;
    }
    return reject("cannot read " + what);
}

uint64_t TextReader::remainingBytes() const {
    if (fileSize_ == UINT64_MAX) return UINT64_MAX;
    const uint64_t consumed = bufferOffset_ + pos_;
    return consumed >= fileSize_ ? 0 : fileSize_ - consumed;
}

Outcome readHeaderWord(TextReader& reader, const std::string& prefix, const std::string& formatName) {
    std::string word;
    if (!reader.readWord(word)) return reader.fail("the header word \"" + prefix + "\"");
    if (word.compare(0, prefix.size(), prefix) != 0)
        return reader.reject("not " + formatName + " (its first word must begin with \"" + prefix +
                             "\")");
    return Outcome::done();
}

Outcome readCount(TextReader& reader, const std::string& what, int32_t& count) {
    if (!reader.readInt(count)) return reader.fail(what);
    if (count < 0) return reader.reject(what + " is negative (" + std::to_string(count) + ")");
    return Outcome::done();
}

Outcome checkRoomFor(const TextReader& reader, uint64_t values, int32_t count) {
    if (reader.mayHold(values)) return Outcome::done();
    const uint64_t remaining = reader.remainingBytes();
    return reader.reject("the file ends early: the count " + std::to_string(count) + " needs " +
                         std::to_string(values) + " values, the rest of the file has room for at most " +
                         std::to_string(remaining / 2 + remaining % 2));
}

bool TextReader::mayHold(uint64_t values) const {
    if (values == 0) return true;
    const uint64_t remaining = remainingBytes();
    if (remaining == UINT64_MAX) return true;
    if (values > UINT64_MAX / 2) return false;
    return 2 * values - 1 <= remaining;
}

}  // namespace vardel
