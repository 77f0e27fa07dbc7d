#include "io/tck_file.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "data/huge_pages.h"
#include "io/binary_file.h"
#include "io/text_reader.h"

namespace vardel {
namespace {

constexpr std::string_view kMagic = "mrtrix tracks";
// MRtrix headers are a few hundred bytes, a long command history a few
// thousand; a file without END within this many is no track file.
constexpr size_t kMaxHeaderBytes = size_t{1} << 24;

std::string_view trim(std::string_view s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return {};
    const size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

std::optional<uint64_t> parseCount(std::string_view text) {
    uint64_t v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || text.empty()) return std::nullopt;
    return v;
}

// Whether a header line's key or value is text other tools can read back:
// UTF-8 without control characters (nibabel decodes every line as UTF-8).
bool isHeaderText(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
            ++i;
            continue;
        }
        size_t length = 0;
        if (c >= 0xc2 && c <= 0xdf) length = 2;
        else if (c >= 0xe0 && c <= 0xef) length = 3;
        else if (c >= 0xf0 && c <= 0xf4) length = 4;
        if (length == 0 || i + length > s.size()) return false;
        uint32_t code = c & (0xff >> (length + 1));
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(s[i + k]);
            if ((next & 0xc0) != 0x80) return false;
            code = (code << 6) | (next & 0x3f);
        }
        // Overlong forms, surrogates and code points past Unicode's end.
        if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10ffff)) ||
            (code >= 0xd800 && code <= 0xdfff))
            return false;
        i += length;
    }
    return true;
}

struct TckHeader {
    bool bigEndian = false;
    size_t valueSize = 4;
    std::optional<uint64_t> dataOffset;
    std::optional<uint64_t> count;
    uint64_t textEnd = 0;  // the byte after the END line
    int binaryLines = 0;   // lines of other bytes than text, left out
    std::vector<std::pair<std::string, std::string>> fields;
};

// Reads the header lines; on failure returns the message's tail.
std::optional<std::string> readHeader(BinaryReader& in, TckHeader& h, std::vector<std::string>& warnings,
                                      const std::string& path) {
    std::string text;
    size_t lineStart = 0;
    int lineNumber = 0;
    bool sawDatatype = false, sawFile = false, sawCount = false;
    for (;;) {
        size_t newline = text.find('\n', lineStart);
        while (newline == std::string::npos) {
            if (text.size() >= kMaxHeaderBytes) return "no END line in the first 16 MiB";
            const size_t chunk = static_cast<size_t>(std::min<uint64_t>(in.remaining(), 65536));
            if (chunk == 0) return "the header ends without an END line";
            const size_t old = text.size();
            text.resize(old + chunk);
            if (!in.read(text.data() + old, chunk)) return "the header cannot be read";
            newline = text.find('\n', lineStart);
        }
        const std::string_view line = trim(std::string_view(text).substr(lineStart, newline - lineStart));
        lineStart = newline + 1;
        ++lineNumber;
        if (lineNumber == 1) {
            if (line != kMagic) return "does not start with the line 'mrtrix tracks'";
            continue;
        }
        if (line.empty()) continue;
        if (line == "END") break;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            return "header line " + std::to_string(lineNumber) + " is neither 'key: value' nor END";
        const std::string key(trim(line.substr(0, colon)));
        const std::string value(trim(line.substr(colon + 1)));
        auto once = [&](bool& seen) -> std::optional<std::string> {
            if (seen) return "the header gives '" + key + "' twice";
            seen = true;
            return std::nullopt;
        };
        if (key == "datatype") {
            if (auto p = once(sawDatatype)) return p;
            if (value == "Float32LE" || value == "Float32BE" || value == "Float64LE" || value == "Float64BE") {
                h.valueSize = value[5] == '3' ? 4 : 8;
                h.bigEndian = value.ends_with("BE");
            } else {
                return "the datatype '" + value + "' is not Float32LE, Float32BE, Float64LE or Float64BE";
            }
        } else if (key == "file") {
            if (auto p = once(sawFile)) return p;
            const size_t space = value.find_first_of(" \t");
            const std::string_view name = std::string_view(value).substr(0, space);
            if (name != ".") return "the points are in another file ('" + std::string(name) + "'); that is not read";
            const auto offset =
                space == std::string::npos ? std::nullopt : parseCount(trim(std::string_view(value).substr(space)));
            if (!offset) return "the file line '" + value + "' gives no byte offset";
            h.dataOffset = offset;
        } else if (key == "count") {
            if (auto p = once(sawCount)) return p;
            h.count = parseCount(value);
            if (!h.count) return "the count '" + value + "' is not a whole number";
        } else if (!isHeaderText(key) || !isHeaderText(value)) {
            ++h.binaryLines;
        } else {
            h.fields.emplace_back(key, value);
        }
    }
    h.textEnd = in.offset() - (text.size() - lineStart);
    if (h.binaryLines > 0)
        warnings.push_back("The MRtrix header of " + quotedPath(path) + " has " + std::to_string(h.binaryLines) +
                           " line(s) of bytes that are no text; they are left out.");
    if (!sawDatatype)
        warnings.push_back("The MRtrix header of " + quotedPath(path) + " gives no datatype; Float32LE is assumed.");
    if (!sawFile) {
        warnings.push_back("The MRtrix header of " + quotedPath(path) +
                           " gives no data offset; the points are taken to follow the END line.");
        h.dataOffset = h.textEnd;
    }
    return std::nullopt;
}

double valueAt(const uint8_t* p, const TckHeader& h) {
    if (h.valueSize == 4) return h.bigEndian ? loadBig<float>(p) : loadLittle<float>(p);
    return h.bigEndian ? loadBig<double>(p) : loadLittle<double>(p);
}

}  // namespace

Outcome readTckFile(const std::string& path, Tractogram& out) {
    BinaryReader in;
    if (Outcome o = in.open(path, "MRtrix track file"); !o.ok()) return o;
    Tractogram t;
    TckHeader h;
    try {
        if (auto p = readHeader(in, h, t.warnings, path)) return in.failure(*p);
        if (*h.dataOffset < h.textEnd || *h.dataOffset > in.size())
            return in.failure("the data offset " + std::to_string(*h.dataOffset) + " lies " +
                              (*h.dataOffset < h.textEnd ? "inside the header" : "beyond the file's end"));
        if (!in.seek(*h.dataOffset)) return in.failure("the data offset cannot be reached");
        t.headerFields = std::move(h.fields);

        const size_t tripleBytes = 3 * h.valueSize;
        // The points become the set's vertex array: huge pages from the start.
        reserveWithHugePages(t.positions, static_cast<size_t>(in.remaining() / tripleBytes) * 3);
        t.offsets.push_back(0);
        std::vector<uint8_t> block(static_cast<size_t>(std::min<uint64_t>(in.remaining(), 1u << 20)) / tripleBytes *
                                   tripleBytes);
        bool ended = false;
        uint64_t pointsInStreamline = 0;
        while (!ended) {
            const size_t take = static_cast<size_t>(std::min<uint64_t>(block.size(), in.remaining())) / tripleBytes *
                                tripleBytes;
            if (take == 0) {
                const std::string partial =
                    in.remaining() > 0 ? " (its last " + std::to_string(in.remaining()) + " bytes are part of a point)"
                                       : std::string();
                return in.failure("the points end without the end marker, a triple of infinities" + partial +
                                  ": the file is truncated");
            }
            const uint64_t blockStart = in.offset();
            if (!in.read(block.data(), take)) return in.failure("the points cannot be read");
            for (size_t b = 0; b < take && !ended; b += tripleBytes) {
                const double x = valueAt(&block[b], h), y = valueAt(&block[b + h.valueSize], h),
                             z = valueAt(&block[b + 2 * h.valueSize], h);
                if (std::isnan(x) && std::isnan(y) && std::isnan(z)) {
                    t.offsets.push_back(t.offsets.back() + pointsInStreamline);
                    pointsInStreamline = 0;
                    continue;
                }
                if (std::isinf(x) && std::isinf(y) && std::isinf(z)) {
                    if (pointsInStreamline > 0) t.offsets.push_back(t.offsets.back() + pointsInStreamline);
                    ended = true;
                    break;
                }
                const float f[3] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
                if (!std::isfinite(f[0]) || !std::isfinite(f[1]) || !std::isfinite(f[2]))
                    return in.failure("the point at byte " + std::to_string(blockStart + b) + " (streamline " +
                                      std::to_string(t.streamlineCount() + 1) +
                                      ") has a coordinate that is not a finite float");
                t.positions.insert(t.positions.end(), f, f + 3);
                ++pointsInStreamline;
            }
        }
    } catch (const std::bad_alloc&) {
        return in.failure("too large to read into memory");
    }
    if (h.count && *h.count != t.streamlineCount())
        return in.failure("the header's count " + std::to_string(*h.count) + " differs from the " +
                          std::to_string(t.streamlineCount()) + " streamlines the file holds");
    if (auto p = tractogramProblem(t)) return in.failure(*p);
    out = std::move(t);
    return Outcome::done();
}

Outcome writeTckFile(const std::string& path, const Tractogram& t) {
    if (auto p = tractogramProblem(t))
        return Outcome::failed("Cannot write " + quotedPath(path) + " as an MRtrix track file: " + *p);
    std::string head(kMagic);
    head += '\n';
    for (const auto& [key, value] : t.headerFields) {
        if (key == "count" || key == "datatype" || key == "file" || key == "END" || key.empty() ||
            key.find(':') != std::string::npos || !isHeaderText(key) || !isHeaderText(value))
            continue;
        head += key + ": " + value + '\n';
    }
    head += "datatype: Float32LE\ncount: " + std::to_string(t.streamlineCount()) + "\nfile: . ";
    // The offset counts its own digits.
    constexpr std::string_view kTail = "\nEND\n";
    size_t offset = head.size() + 1 + kTail.size();
    while (head.size() + std::to_string(offset).size() + kTail.size() != offset)
        offset = head.size() + std::to_string(offset).size() + kTail.size();
    head += std::to_string(offset);
    head += kTail;

    BinaryWriter out;
    if (Outcome o = out.open(path); !o.ok()) return o;
    out.write(head.data(), head.size());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (size_t s = 0; s < t.streamlineCount(); ++s) {
        const size_t first = static_cast<size_t>(t.offsets[s]);
        if (t.pointsOf(s) > 0) out.write(&t.positions[3 * first], 3 * sizeof(float) * t.pointsOf(s));
        const float separator[3] = {nan, nan, nan};
        out.write(separator, sizeof separator);
    }
    const float end[3] = {inf, inf, inf};
    out.write(end, sizeof end);
    return out.finish();
}

}  // namespace vardel
