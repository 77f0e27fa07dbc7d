#include "io/recovery_file.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>

#include "common/atomic_file.h"
#include "common/regular_file.h"
#include "io/data_files.h"
#include "io/json_document.h"
#include "io/json_value.h"
#include "io/text_reader.h"

namespace vardel {
namespace {

constexpr std::string_view kFormat = "Vardel recovery";
constexpr uint64_t kVersion = 1;

void appendFloat(std::string& out, float value) { out += exactFloatText(value); }

void appendTriple(std::string& out, float a, float b, float c) {
    out += '[';
    appendFloat(out, a);
    out += ", ";
    appendFloat(out, b);
    out += ", ";
    appendFloat(out, c);
    out += ']';
}

// Reads the whole file, a regular one of at most kMaxRecoveryFileSize bytes.
Outcome readWholeFile(const std::string& path, std::string& text) {
    uint64_t size = 0;
    std::string why;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(openRegularFile(path, size, why), &std::fclose);
    if (!file) return Outcome::failed("Cannot open " + quotedPath(path) + ": " + why);
    if (size > kMaxRecoveryFileSize)
        return Outcome::failed("The recovery file " + quotedPath(path) + " is larger than " +
                               std::to_string(kMaxRecoveryFileSize >> 20) + " MB.");
    text.resize(static_cast<size_t>(size));
    const size_t read = std::fread(text.data(), 1, text.size(), file.get());
    if (read != text.size() || std::ferror(file.get()))
        return Outcome::failed("Cannot read " + quotedPath(path) + ".");
    // The file grew while it was read: the rest is not this file's.
    if (std::fgetc(file.get()) != EOF)
        return Outcome::failed("The recovery file " + quotedPath(path) + " changed while it was read.");
    return Outcome::done();
}

// Parses the members of the record, each refusal naming the member.
class RecordParser {
public:
    explicit RecordParser(const std::string& path) : path_(path) {}

    Outcome parse(const JsonValue& root, RecoveryRecord& record) {
        if (root.kind != JsonValue::Kind::Object) return refuse("it is not a JSON object");
        const JsonValue* format = root.find("format");
        if (!format || format->kind != JsonValue::Kind::String || format->text != kFormat)
            return refuse("it is not a Vardel recovery file");
        const JsonValue* version = root.find("version");
        if (!version || version->asUnsigned() != kVersion) return refuse("its version is not 1");

        const JsonValue* dataFile = root.find("dataFile");
        if (!dataFile || !fileName(*dataFile)) return refuse("\"dataFile\" is not a file name");
        record.dataPath = dataFile->text;
        if (!unsignedMember(root, "dataSize", std::numeric_limits<uint64_t>::max(), record.dataSize))
            return refuse("\"dataSize\" is not a size");
        if (const JsonValue* further = root.find("furtherDataFiles")) {
            if (further->kind != JsonValue::Kind::Array || further->items.size() > kMaxRecoveryDataFiles)
                return refuse("\"furtherDataFiles\" is not a list of at most " +
                              std::to_string(kMaxRecoveryDataFiles) + " files");
            for (const JsonValue& f : further->items) {
                const JsonValue* file = f.kind == JsonValue::Kind::Object ? f.find("file") : nullptr;
                SourceFile source;
                if (!file || !fileName(*file) || !unsignedMember(f, "size", std::numeric_limits<uint64_t>::max(), source.size))
                    return refuse("further data file " + std::to_string(record.furtherDataFiles.size() + 1) +
                                  " is not a file name and a size");
                source.path = file->text;
                record.furtherDataFiles.push_back(std::move(source));
            }
        }
        uint64_t savedAt = 0;
        if (!unsignedMember(root, "savedAt", static_cast<uint64_t>(std::numeric_limits<int64_t>::max()), savedAt))
            return refuse("\"savedAt\" is not a time");
        record.savedAt = static_cast<int64_t>(savedAt);

        uint64_t classCount = 0;
        if (!unsignedMember(root, "classCount", static_cast<uint64_t>(kMaxClassCount) - 1, classCount))
            return refuse("\"classCount\" is not a class count below " + std::to_string(kMaxClassCount));
        record.work.classCount = static_cast<int32_t>(classCount);

        const JsonValue* colours = root.find("classColours");
        if (!colours || colours->kind != JsonValue::Kind::Array ||
            colours->items.size() != record.work.classColours.size())
            return refuse("\"classColours\" is not a list of " + std::to_string(kClassColourCount) + " colours");
        for (size_t k = 0; k < colours->items.size(); ++k)
            if (!colour(colours->items[k], record.work.classColours[k]))
                return refuse("class colour " + std::to_string(k) + " is not three numbers from 0 to 1");

        // Names came later than the other members: a file without them reads.
        if (const JsonValue* names = root.find("classNames")) {
            if (names->kind != JsonValue::Kind::Array || names->items.size() > classCount)
                return refuse("\"classNames\" is not a list of at most \"classCount\" names");
            for (const JsonValue& n : names->items) {
                if (n.kind != JsonValue::Kind::String) return refuse("a class name is not text");
                record.work.classNames.push_back(n.text);
            }
        }

        const JsonValue* boxes = root.find("boxes");
        if (!boxes || boxes->kind != JsonValue::Kind::Array || boxes->items.size() > kMaxRecoveryBoxes)
            return refuse("\"boxes\" is not a list of at most " + std::to_string(kMaxRecoveryBoxes) + " boxes");
        record.work.boxes.resize(boxes->items.size());
        for (size_t k = 0; k < boxes->items.size(); ++k)
            if (!box(boxes->items[k], record.work.boxes[k]))
                return refuse("box " + std::to_string(k + 1) +
                              " is not a finite centre, a half size above 0 and a colour from 0 to 1");

        const JsonValue* labels = root.find("labels");
        if (!labels || labels->kind != JsonValue::Kind::String) return refuse("\"labels\" is not a text of labels");
        return parseLabels(labels->text, record.work.classCount, record.work.labels);
    }

private:
    Outcome refuse(const std::string& why) const {
        return Outcome::failed("The recovery file " + quotedPath(path_) + " cannot be read: " + why + ".");
    }

    static bool fileName(const JsonValue& v) {
        return v.kind == JsonValue::Kind::String && !v.text.empty() && v.text.find('\0') == std::string::npos;
    }

    static bool unsignedMember(const JsonValue& root, std::string_view key, uint64_t most, uint64_t& value) {
        const JsonValue* v = root.find(key);
        const std::optional<uint64_t> n = v ? v->asUnsigned() : std::nullopt;
        if (!n || *n > most) return false;
        value = *n;
        return true;
    }

    // A number as written, read as the nearest float: a value beyond the
    // float range is refused rather than made infinite.
    static bool finiteFloat(const JsonValue& v, float& value) {
        if (v.kind != JsonValue::Kind::Number) return false;
        const auto r = std::from_chars(v.text.data(), v.text.data() + v.text.size(), value);
        return r.ec == std::errc() && r.ptr == v.text.data() + v.text.size() && std::isfinite(value);
    }

    static bool triple(const JsonValue& v, float (&out)[3]) {
        if (v.kind != JsonValue::Kind::Array || v.items.size() != 3) return false;
        for (int a = 0; a < 3; ++a)
            if (!finiteFloat(v.items[static_cast<size_t>(a)], out[a])) return false;
        return true;
    }

    static bool colour(const JsonValue& v, Rgb& out) {
        float c[3];
        if (!triple(v, c)) return false;
        for (int a = 0; a < 3; ++a) {
            if (!(c[a] >= 0.0f && c[a] <= 1.0f)) return false;
            out[static_cast<size_t>(a)] = c[a];
        }
        return true;
    }

    static bool box(const JsonValue& v, BoxGeometry& out) {
        if (v.kind != JsonValue::Kind::Object) return false;
        const JsonValue* centre = v.find("centre");
        const JsonValue* halfSize = v.find("halfSize");
        const JsonValue* boxColour = v.find("colour");
        float c[3];
        if (!centre || !halfSize || !boxColour || !triple(*centre, c) || !finiteFloat(*halfSize, out.halfSize) ||
            !(out.halfSize > 0.0f) || !colour(*boxColour, out.colour))
            return false;
        out.centre = {c[0], c[1], c[2]};
        return true;
    }

    Outcome parseLabels(std::string_view text, int32_t classCount, std::vector<int32_t>& labels) const {
        labels.clear();
        // At least two characters a label but the last: a bound to reserve by.
        labels.reserve(text.size() / 2 + 1);
        const char* p = text.data();
        const char* const end = p + text.size();
        while (p < end) {
            if (*p == ' ') {
                ++p;
                continue;
            }
            int32_t label = 0;
            const auto r = std::from_chars(p, end, label);
            if (r.ec != std::errc() || (r.ptr < end && *r.ptr != ' '))
                return refuse("label " + std::to_string(labels.size()) + " is not a whole number");
            if (label < -1 || label >= classCount)
                return refuse("label " + std::to_string(labels.size()) + " (" + std::to_string(label) +
                              ") is neither -1 nor below the class count " + std::to_string(classCount));
            if (labels.size() == static_cast<size_t>(std::numeric_limits<int32_t>::max()))
                return refuse("it has more labels than a data set has fibers");
            labels.push_back(label);
            p = r.ptr;
        }
        labels.shrink_to_fit();
        return Outcome::done();
    }

    const std::string& path_;
};

Outcome readRecoveryFileUnguarded(const std::string& path, RecoveryRecord& record) {
    std::string text;
    if (Outcome o = readWholeFile(path, text); !o.ok()) return o;
    std::string error;
    const std::optional<JsonValue> root = parseJson(text, error);
    if (!root) return Outcome::failed("The recovery file " + quotedPath(path) + " is not JSON: " + error + ".");
    std::string().swap(text);
    RecoveryRecord parsed;
    if (Outcome o = RecordParser(path).parse(*root, parsed); !o.ok()) return o;
    record = std::move(parsed);
    return Outcome::done();
}

}  // namespace

std::string formatRecoveryRecord(const RecoveryRecord& record) {
    const HandMadeWork& work = record.work;
    std::string out = "{\n  \"format\": " + jsonQuoted(kFormat) + ",\n  \"version\": " + std::to_string(kVersion) +
                      ",\n  \"dataFile\": " + jsonQuoted(record.dataPath) +
                      ",\n  \"dataSize\": " + std::to_string(record.dataSize);
    if (!record.furtherDataFiles.empty()) {
        out += ",\n  \"furtherDataFiles\": [";
        for (size_t k = 0; k < record.furtherDataFiles.size(); ++k)
            out += (k ? ",\n    {\"file\": " : "\n    {\"file\": ") + jsonQuoted(record.furtherDataFiles[k].path) +
                   ", \"size\": " + std::to_string(record.furtherDataFiles[k].size) + '}';
        out += "\n  ]";
    }
    out += ",\n  \"savedAt\": " + std::to_string(record.savedAt) + ",\n  \"classCount\": " + std::to_string(work.classCount) + ",\n  \"classColours\": [";
    for (size_t k = 0; k < work.classColours.size(); ++k) {
        out += k == 0 ? "\n    " : ",\n    ";
        appendTriple(out, work.classColours[k][0], work.classColours[k][1], work.classColours[k][2]);
    }
    out += "\n  ],\n  \"classNames\": [";
    for (size_t k = 0; k < work.classNames.size(); ++k) out += (k ? ", " : "") + jsonQuoted(work.classNames[k]);
    out += "],\n  \"boxes\": [";
    for (size_t k = 0; k < work.boxes.size(); ++k) {
        const BoxGeometry& b = work.boxes[k];
        out += k == 0 ? "\n    {\"centre\": " : ",\n    {\"centre\": ";
        appendTriple(out, b.centre.x, b.centre.y, b.centre.z);
        out += ", \"halfSize\": ";
        appendFloat(out, b.halfSize);
        out += ", \"colour\": ";
        appendTriple(out, b.colour[0], b.colour[1], b.colour[2]);
        out += '}';
    }
    out += work.boxes.empty() ? "],\n  \"labels\": \"" : "\n  ],\n  \"labels\": \"";
    out.reserve(out.size() + work.labels.size() * 3 + 8);
    char digits[16];
    for (size_t i = 0; i < work.labels.size(); ++i) {
        if (i > 0) out += ' ';
        const auto r = std::to_chars(digits, digits + sizeof digits, work.labels[i]);
        out.append(digits, r.ptr);
    }
    out += "\"\n}\n";
    return out;
}

Outcome writeRecoveryFile(const std::string& path, const RecoveryRecord& record) {
    try {
        return writeFileAtomically(path, formatRecoveryRecord(record));
    } catch (const std::bad_alloc&) {
        return Outcome::failed("Not enough memory to write " + quotedPath(path) + ".");
    }
}

Outcome readRecoveryFile(const std::string& path, RecoveryRecord& record) {
    return guardedRead(path, [&] { return readRecoveryFileUnguarded(path, record); });
}

}  // namespace vardel
