#include "data/dti_reader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <locale.h>

#include "common/regular_file.h"
#include "data/decimal_float.h"
#include "data/huge_pages.h"
#include "data/fiber_measures.h"
#include "data/finite_measures.h"

namespace vardel {

namespace {

enum class Scan { Ok, End, NotNumber, OutOfRange, NotFinite };

// Message text built by appending: GCC 12 warns falsely (-Wrestrict) on
// chains of string operator+ that start with a literal.
template <typename... Parts>
std::string concat(const Parts&... parts) {
    std::string out;
    ((out += std::string_view(parts)), ...);
    return out;
}

// strtof follows the process locale, which a GUI toolkit sets from the
// user's environment (a German locale reads "0,5" and stops at "1.5");
// files are always in the C locale.
locale_t cLocale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

inline bool isSpace(char c) {
    return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Reads whitespace-separated numbers the way scanf's "%d" and "%f" read
// them into 32-bit values, but refuses what scanf would silently accept or
// leave half-read: a token must be one number and nothing else, and floats
// must be finite (an infinite coordinate would poison every later measure).
// Plain decimals (what "%f" writes) take an exact integer path; other forms
// go through from_chars, which is locale-independent and rounds like strtof,
// and what that cannot parse (hex floats, underflow) through strtof itself,
// in the C locale.
//
// The file is read in blocks into one small buffer that stays in cache; the
// parse end is kept just after the block's last white space so that no
// number is ever split between two blocks.
class NumberScanner {
public:
    // `size` is the file's size when known (0 otherwise): a small file gets
    // a small block.
    NumberScanner(FILE* file, size_t size)
        : file_(file),
          capacity_(size > 0 && size < kBlockSize ? std::max<size_t>(size + 1, 64) : kBlockSize),
          buffer_(new char[capacity_]) {
        p_ = end_ = dataEnd_ = buffer_.get();
    }

    int line() const { return line_; }
    // The line of the last number read: where a file that ends too early
    // stops (trailing line breaks would otherwise point past it).
    int lastLine() const { return lastLine_; }

    // Skips whitespace; true when nothing but whitespace is left.
    bool atEnd() {
        skipSpace();
        return p_ == end_;
    }

    // The next token, for messages (shortened when long).
    std::string token() {
        skipSpace();
        const char* e = p_;
        while (e != end_ && !isSpace(*e)) ++e;
        constexpr size_t kMax = 40;
        const size_t len = static_cast<size_t>(e - p_);
        if (len <= kMax) return std::string(p_, len);
        return std::string(p_, kMax) + "...";
    }

    Scan readInt(int32_t& value) {
        skipSpace();
        if (p_ == end_) return Scan::End;
        const char* s = p_;
        if (*s == '+' && s + 1 != end_ && s[1] != '-') ++s;
        const auto [ptr, ec] = std::from_chars(s, static_cast<const char*>(end_), value);
        if (ptr == s || (ptr != end_ && !isSpace(*ptr))) return Scan::NotNumber;
        if (ec == std::errc::result_out_of_range) return Scan::OutOfRange;
        if (ec != std::errc()) return Scan::NotNumber;
        accept(ptr);
        return Scan::Ok;
    }

    Scan readFloat(float& value) {
        skipSpace();
        if (p_ == end_) return Scan::End;
        if (const char* e = parsePlainDecimal(p_, end_, value)) {
            accept(e);
            return Scan::Ok;
        }
        const char* s = p_;
        if (*s == '+' && s + 1 != end_ && s[1] != '-') ++s;
        const auto [ptr, ec] =
            std::from_chars(s, static_cast<const char*>(end_), value, std::chars_format::general);
        if (ec == std::errc() && (ptr == end_ || isSpace(*ptr))) {
            if (!std::isfinite(value)) return Scan::NotFinite;
            accept(ptr);
            return Scan::Ok;
        }
        return readFloatSlowly(value);
    }

private:
    static constexpr size_t kBlockSize = 1 << 18;

    void accept(const char* tokenEnd) {
        p_ = const_cast<char*>(tokenEnd);
        lastLine_ = line_;
    }

    void skipSpace() {
        for (;;) {
            while (p_ != end_) {
                const char c = *p_;
                if (c == '\n')
                    ++line_;
                else if (!isSpace(c))
                    return;
                ++p_;
            }
            if (!refill()) return;
        }
    }

    // Called with everything before end_ consumed; false at the end of the
    // file (or on a read error, which the caller finds with ferror).
    bool refill() {
        const size_t tail = static_cast<size_t>(dataEnd_ - end_);
        std::memmove(buffer_.get(), end_, tail);
        p_ = buffer_.get();
        dataEnd_ = p_ + tail;
        for (;;) {
            if (!eof_) {
                const size_t room = capacity_ - static_cast<size_t>(dataEnd_ - buffer_.get());
                const size_t got = std::fread(dataEnd_, 1, room, file_);
                dataEnd_ += got;
                if (got < room) eof_ = true;
            }
            if (eof_) {
                end_ = dataEnd_;
                return p_ != end_;
            }
            char* w = dataEnd_;
            while (w != p_ && !isSpace(w[-1])) --w;
            if (w != p_) {
                end_ = w;
                return true;
            }
            // One token fills the whole block: make room for the rest of it.
            std::unique_ptr<char[]> bigger(new char[2 * capacity_]);
            std::memcpy(bigger.get(), p_, static_cast<size_t>(dataEnd_ - p_));
            dataEnd_ = bigger.get() + (dataEnd_ - p_);
            p_ = bigger.get();
            buffer_ = std::move(bigger);
            capacity_ *= 2;
        }
    }

    Scan readFloatSlowly(float& value) {
        const char* e = p_;
        while (e != end_ && !isSpace(*e)) ++e;
        const std::string text(static_cast<const char*>(p_), e);
        char* stop = nullptr;
        errno = 0;
        const float v = strtof_l(text.c_str(), &stop, cLocale());
        if (stop == text.c_str() || *stop != '\0') return Scan::NotNumber;
        if (!std::isfinite(v)) return errno == ERANGE ? Scan::OutOfRange : Scan::NotFinite;
        value = v;
        accept(e);
        return Scan::Ok;
    }

    FILE* file_;
    size_t capacity_;
    std::unique_ptr<char[]> buffer_;
    char* p_;
    char* end_;      // parse end: just after the last white space read so far
    char* dataEnd_;  // end of the bytes read
    bool eof_ = false;
    int line_ = 1;
    int lastLine_ = 1;
};

constexpr int kValuesPerSample = 16;
// The fewest bytes a sample can take in a file: 16 one-digit numbers, each
// followed by a separator. Used to cap reservations made from counts that a
// damaged file may state.
constexpr size_t kMinSampleBytes = 2 * kValuesPerSample;
constexpr size_t kMinFiberBytes = 2 + kMinSampleBytes;

const char* const kFieldNames[kValuesPerSample] = {
    "the x coordinate", "the y coordinate", "the z coordinate", "eigenvalue 1",
    "eigenvalue 2",     "eigenvalue 3",     "direction value 1", "direction value 2",
    "direction value 3", "direction value 4", "direction value 5", "direction value 6",
    "direction value 7", "direction value 8", "direction value 9", "the FA",
};

class DtiParser {
public:
    // `size` is the file's size when known (0 otherwise); it caps the
    // reservations made from counts that a damaged file may state.
    DtiParser(const std::string& path, FILE* file, size_t size)
        : path_(path), size_(size), scan_(file, size) {}

    Outcome parse(std::vector<Fiber>& fibers) {
        int32_t n = 0;
        if (Scan r = scan_.readInt(n); r != Scan::Ok) return countError(r, "the fiber count", true);
        if (n < 0) return failAt(scan_.line(), concat("negative fiber count ", std::to_string(n)));
        fibers.clear();
        reserveWithHugePages(fibers, std::min<size_t>(static_cast<size_t>(n), size_ / kMinFiberBytes + 1));

        for (int32_t i = 0; i < n; ++i) {
            int32_t m = 0;
            if (Scan r = scan_.readInt(m); r != Scan::Ok)
                return countError(r,
                                  concat("the sample count of fiber ", std::to_string(i + 1), " of ",
                                         std::to_string(n)),
                                  false);
            if (m < 0)
                return failAt(scan_.line(), concat("fiber ", std::to_string(i + 1),
                                                   " has a negative sample count ", std::to_string(m)));
            if (m == 0)
                return failAt(scan_.line(), concat("fiber ", std::to_string(i + 1),
                                                   " has no samples (sample count 0)"));
            // Vertex indices are ints, as the GL draws take them.
            totalSamples_ += static_cast<uint64_t>(m);
            if (totalSamples_ > static_cast<uint64_t>(INT32_MAX))
                return failAt(scan_.line(), concat("fiber ", std::to_string(i + 1), " brings the samples to more than ",
                                                   std::to_string(INT32_MAX), ", more than a fiber set holds"));
            // Each fiber's own arrays, sized once and handed over whole: the
            // loaded points and samples are written exactly once.
            std::vector<Vec3> points;
            std::vector<FiberSample> samples;
            const size_t cap = std::min<size_t>(static_cast<size_t>(m), size_ / kMinSampleBytes + 1);
            points.reserve(cap);
            samples.reserve(cap);

            for (int32_t s = 0; s < m; ++s) {
                float v[kValuesPerSample];
                for (int k = 0; k < kValuesPerSample; ++k) {
                    if (Scan r = scan_.readFloat(v[k]); r != Scan::Ok)
                        return sampleError(r, k, s, m, i, n);
                }
                points.push_back({v[0], -v[1], v[2]});
                FiberSample& sample = samples.emplace_back();
                sample.eigenvalues = {v[3], v[4], v[5]};
                sample.directions = {v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14]};
                sample.fa = v[15];
            }
            Fiber& fiber = fibers.emplace_back();
            fiber.setPointsAndSamples(std::move(points), std::move(samples));
            fiber.computeCurvature();
            computeSampleMeans(fiber);
        }
        if (!scan_.atEnd())
            return failAt(scan_.line(),
                          concat("unexpected data '", scan_.token(), "' after the last of the ",
                                 std::to_string(n), " fibers: the counts do not match the data"));
        return Outcome::done();
    }

private:
    Outcome failAt(int line, const std::string& what) const {
        return Outcome::failed(
            concat("DTI file '", path_, "', line ", std::to_string(line), ": ", what));
    }

    Outcome countError(Scan r, const std::string& expected, bool first) {
        switch (r) {
            case Scan::End:
                return failAt(scan_.lastLine(),
                              concat(first ? "the file is empty" : "the file ends early",
                                     " (expected ", expected, ")"));
            case Scan::OutOfRange:
                return failAt(scan_.line(),
                              concat("'", scan_.token(), "' is out of range for ", expected));
            default:
                return failAt(scan_.line(), concat("'", scan_.token(),
                                                   "' is not a whole number (expected ", expected, ")"));
        }
    }

    Outcome sampleError(Scan r, int field, int32_t s, int32_t m, int32_t i, int32_t n) {
        const std::string where =
            concat(kFieldNames[field], " of sample ", std::to_string(s + 1), " of ", std::to_string(m),
                   " in fiber ", std::to_string(i + 1), " of ", std::to_string(n));
        switch (r) {
            case Scan::End:
                return failAt(scan_.lastLine(), concat("the file ends early (expected ", where, ")"));
            case Scan::OutOfRange:
                return failAt(scan_.line(),
                              concat("'", scan_.token(), "' is out of range for a float (", where, ")"));
            case Scan::NotFinite:
                return failAt(scan_.line(),
                              concat("'", scan_.token(), "' is not a finite number (", where, ")"));
            default:
                return failAt(scan_.line(),
                              concat("'", scan_.token(), "' is not a number (expected ", where, ")"));
        }
    }

    const std::string& path_;
    size_t size_;
    NumberScanner scan_;
    uint64_t totalSamples_ = 0;
};

// The parsed list's measures must all be finite (see finite_measures.h).
Outcome checkMeasures(const std::string& path, const std::vector<Fiber>& fibers) {
    const std::string total = std::to_string(fibers.size());
    const std::optional<std::string> overflow = findOverflowingMeasure(
        fibers, [&](size_t i) { return concat("fiber ", std::to_string(i + 1), " of ", total); });
    if (!overflow) return Outcome::done();
    return Outcome::failed(concat("DTI file '", path, "': ", *overflow));
}

}  // namespace

void runAfterLoadSequence(FiberSet& set, const std::function<void(FiberSet&)>& initIllumination) {
    set.renewFiberListStamp();
    set.resetFiberFlags();
    set.computeLengthHistogram();
    set.computeFaHistogram();
    set.computeCurvatureHistogram();
    set.computeNormalisation();
    set.classCount = 0;
    set.classNames.clear();
    if (initIllumination) initIllumination(set);
    set.rebuildVertexArrays();
    set.allocateColorArray();
}

namespace {

Outcome loadDtiFileUnguarded(FiberSet& set, const std::string& path,
                             const std::function<void(FiberSet&)>& initIllumination) {
    uint64_t size = 0;
    std::string why;
    const std::unique_ptr<FILE, int (*)(FILE*)> file(openRegularFile(path, size, why), &std::fclose);
    if (!file) return Outcome::failed(concat("Cannot open DTI file '", path, "': ", why));
    std::vector<Fiber> fibers;
    DtiParser parser(path, file.get(), static_cast<size_t>(std::min<uint64_t>(size, SIZE_MAX)));
    const Outcome parsed = parser.parse(fibers);
    // A read error ends the text early; say so rather than what the parser
    // made of the missing rest.
    if (std::ferror(file.get()))
        return Outcome::failed(concat("Cannot read DTI file '", path, "': ", std::strerror(errno)));
    if (!parsed.ok()) return parsed;
    if (Outcome measures = checkMeasures(path, fibers); !measures.ok()) return measures;

    // The after-load sequence runs on a set of its own, which carries the
    // old set's illumination state (its textures are replaced, not added);
    // the old set is replaced only once everything is built, so running out
    // of memory on the way leaves it as it was.
    FiberSet loaded;
    loaded.fibers = std::move(fibers);
    loaded.illumination = std::move(set.illumination);
    try {
        runAfterLoadSequence(loaded, initIllumination);
    } catch (...) {
        set.illumination = std::move(loaded.illumination);
        throw;
    }
    set = std::move(loaded);
    return Outcome::done();
}

}  // namespace

Outcome loadDtiFile(FiberSet& set, const std::string& path,
                    const std::function<void(FiberSet&)>& initIllumination) {
    try {
        return loadDtiFileUnguarded(set, path, initIllumination);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return Outcome::failed(concat("DTI file '", path, "' is too large to read into memory"));
}

}  // namespace vardel
