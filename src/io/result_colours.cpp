/*
 * Keeps the colours and names of a result file's classes in a JSON sidecar that is tied to its
 * labels. classColoursJson writes the class entries together with the fiber count and an FNV-1a
 * fingerprint of the labels. parseClassColours accepts colours only when both match the labels in
 * memory. readClassColours ties these together: a missing sidecar is silent, an unusable one
 * yields a warning, and a good one is written into the shared classPalette() through
 * applyClassColours, and its names into an optional vector.
 */
#include "io/result_colours.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>

#include "io/json_document.h"
#include "io/text_reader.h"

namespace vardel {
namespace {

// One MiB at most; a few hundred class entries need far less.
constexpr JsonDocumentKind kSidecar{
    .format = "vardel result classes",
    .version = 1,
    .notThisKind = "it is not a file of class colours",
    // A sidecar holds at most a few hundred classes; anything much larger
    // is not one.
    .maxBytes = uint64_t{1} << 20,
};

// FNV-1a over the fiber count and the labels, each as 4 little-endian bytes.
uint64_t labelsFingerprint(const std::vector<int32_t>& labels) {
    // The standard 64-bit FNV-1a offset basis and prime. The count is hashed first, and each value
    // is fed in as four bytes, low byte first, so a label of -1 is hashed as the bytes ff ff ff
    // ff.
    uint64_t hash = 0xcbf29ce484222325ull;
    auto add = [&hash](int32_t value) {
        const auto bits = static_cast<uint32_t>(value);
        for (int k = 0; k < 4; ++k) {
            hash ^= (bits >> (8 * k)) & 0xffu;
            hash *= 0x100000001b3ull;
        }
    };
    add(static_cast<int32_t>(labels.size()));
    for (int32_t l : labels) add(l);
    return hash;
}

// Sixteen lowercase, zero-padded hex digits, so 255 becomes "00000000000000ff". The buffer holds
// 17 characters to leave room for the NUL. parseClassColours compares this text exactly, so writer
// and reader must keep the same format.
std::string hex(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// Accepts 0 to 1 inclusive. NaN fails because both comparisons are false for it.
std::optional<float> channel(const JsonValue& v) {
    const std::optional<float> f = jsonFloat(&v);
    if (!f || !(*f >= 0.0f && *f <= 1.0f)) return std::nullopt;
    return f;
}

}  // namespace

// "a/b.res" becomes "a/b.res.json".
std::string classColoursPath(const std::string& resultPath) { return resultPath + ".json"; }

std::vector<ClassColour> paletteColours(int32_t classCount) {
    std::vector<ClassColour> colours;
    // A negative classCount clamps to 0 and gives an empty list. Names are left empty here.
    const int32_t n = std::clamp(classCount, 0, kClassColourCount);
    for (int32_t id = 0; id < n; ++id) colours.push_back({id, classPalette().classColours[static_cast<size_t>(id)], {}});
    return colours;
}

std::vector<ClassColour> paletteColours(int32_t classCount, const std::vector<std::string>& names) {
    std::vector<ClassColour> colours = paletteColours(classCount);
    for (ClassColour& c : colours)
        if (static_cast<size_t>(c.id) < names.size()) c.name = names[static_cast<size_t>(c.id)];
    const int32_t n = std::clamp(classCount, 0, kClassColourCount);
    // Classes from the palette size up to classCount - 1 get an entry only when named, using the
    // colour of palette slot id % kClassColourCount. Unnamed ones are skipped because they share
    // the entries already listed.
    for (size_t id = static_cast<size_t>(n); id < names.size() && id < static_cast<size_t>(std::max(classCount, 0)); ++id)
        if (!names[id].empty())
            colours.push_back({static_cast<int32_t>(id), classPalette().classColours[id % kClassColourCount], names[id]});
    return colours;
}

void applyClassColours(const std::vector<ClassColour>& colours) {
    // Ids that fall on the same slot overwrite each other, and the later entry in the list wins.
    for (const ClassColour& c : colours)
        classPalette().classColours[static_cast<size_t>(c.id % kClassColourCount)] = c.colour;
}

std::string classColoursJson(const std::vector<int32_t>& labels, const std::vector<ClassColour>& colours) {
    // The "result" object records which labels this sidecar was written for.
    const std::string result = "{\"fibers\": " + std::to_string(labels.size()) + ", \"labels_fnv1a64\": \"" +
                               hex(labelsFingerprint(labels)) + "\"}";
    std::vector<std::string> items;
    items.reserve(colours.size());
    for (const ClassColour& c : colours) {
        std::string s = "{\"id\": " + std::to_string(c.id) + ", \"colour\": [" + exactFloatText(c.colour[0]) + ", " +
                        exactFloatText(c.colour[1]) + ", " + exactFloatText(c.colour[2]) + "]";
        if (!c.name.empty()) s += ", \"name\": " + jsonQuoted(c.name);
        s += "}";
        items.push_back(std::move(s));
    }
    return jsonDocumentText(kSidecar, {{"result", result}}, "classes", items);
}

std::optional<std::vector<ClassColour>> parseClassColours(std::string_view text, const std::vector<int32_t>& labels,
                                                          std::string& why) {
    const std::optional<JsonValue> doc = parseJsonDocument(text, kSidecar, why);
    if (!doc) return std::nullopt;
    const JsonValue* result = doc->find("result");
    const JsonValue* fibers = result ? result->find("fibers") : nullptr;
    const JsonValue* fingerprint = result ? result->find("labels_fnv1a64") : nullptr;
    // A missing "fibers", a value that is not an unsigned integer, or a count different from
    // labels.size() all fail here, just as a mismatched fingerprint does.
    if (!fibers || fibers->asUnsigned() != std::optional<uint64_t>(labels.size()) || !fingerprint ||
        fingerprint->kind != JsonValue::Kind::String || fingerprint->text != hex(labelsFingerprint(labels))) {
        why = "it was written for other labels than the result file's";
        return std::nullopt;
    }
    const JsonValue* classes = doc->find("classes");
    if (!classes || classes->kind != JsonValue::Kind::Array) {
        why = "it has no list of classes";
        return std::nullopt;
    }
    std::vector<ClassColour> colours;
    for (size_t k = 0; k < classes->items.size(); ++k) {
        const JsonValue& c = classes->items[k];
        const JsonValue* id = c.kind == JsonValue::Kind::Object ? c.find("id") : nullptr;
        const JsonValue* colour = c.kind == JsonValue::Kind::Object ? c.find("colour") : nullptr;
        const JsonValue* name = c.kind == JsonValue::Kind::Object ? c.find("name") : nullptr;
        const std::optional<uint64_t> number = id ? id->asUnsigned() : std::nullopt;
        // The id must stay below INT32_MAX so that the cast to int32_t cannot overflow. "name" is
        // optional but must be a string when present.
        bool good = number && *number < static_cast<uint64_t>(INT32_MAX) && colour &&
                    colour->kind == JsonValue::Kind::Array && colour->items.size() == 3 &&
                    (!name || name->kind == JsonValue::Kind::String);
        ClassColour read;
        for (size_t a = 0; good && a < 3; ++a) {
            const std::optional<float> v = channel(colour->items[a]);
            good = v.has_value();
            if (good) read.colour[a] = *v;
        }
        if (!good) {
            // Entries are numbered from 0 here. One malformed entry rejects the whole sidecar.
            why = "class entry " + std::to_string(k) + " is not an id with three channels from 0 to 1 (and a name)";
            return std::nullopt;
        }
        read.id = static_cast<int32_t>(*number);
        if (name) read.name = name->text;
        colours.push_back(read);
    }
    return colours;
}

std::optional<std::string> readClassColours(const std::string& resultPath, const std::vector<int32_t>& labels,
                                            std::vector<std::string>* names) {
    const std::string path = classColoursPath(resultPath);
    const auto warning = [&](const std::string& why) {
        return "The class colours in " + quotedPath(path) + " were not used: " + why +
               ". The classes keep the colours they had.";
    };
    struct stat info {};
    // Only ENOENT counts as no sidecar. Any other stat failure falls through to reading, which
    // then reports why in the warning.
    if (::stat(path.c_str(), &info) != 0 && errno == ENOENT) return std::nullopt;
    std::string why;
    const std::optional<std::string> text = readJsonDocumentText(path, kSidecar, why);
    if (!text) return warning(why);
    const std::optional<std::vector<ClassColour>> colours = parseClassColours(*text, labels, why);
    if (!colours) return warning(why);
    // The palette changes only after the whole sidecar has parsed, so a bad sidecar leaves every
    // colour as it was.
    applyClassColours(*colours);
    if (names) {
        // Sized to the highest named id plus one. Unnamed ids hold empty strings. On the early
        // returns above, `names` is not touched.
        names->clear();
        for (const ClassColour& c : *colours) {
            if (c.name.empty()) continue;
            if (names->size() <= static_cast<size_t>(c.id)) names->resize(static_cast<size_t>(c.id) + 1);
            (*names)[static_cast<size_t>(c.id)] = c.name;
        }
    }
    return std::nullopt;
}

}  // namespace vardel
