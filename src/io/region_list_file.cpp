/*
 * Converts between a list of SelectionRegion values and the JSON text of a region list, and reads
 * or writes such files. Writing builds one JSON object per region in regionListJson, turns each
 * mask path relative to the file's folder, and passes the text to writeFileAtomically. Reading
 * runs readJsonDocumentText, then parseRegionList, which calls readRegion for each entry and
 * resolves mask paths against the file's folder. After that, readRegionListFile loads each
 * distinct mask image once and attaches it to every region that names it. Neither reader touches
 * the caller's vector until every region and every mask has been read.
 */
#include "io/region_list_file.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>

#include "common/atomic_file.h"
#include "io/json_document.h"
#include "io/region_mask_image.h"
#include "io/text_reader.h"

namespace vardel {
namespace {

// The same kind goes to the writer and to both readers, so the format, the version and the size
// limit always agree between saving and opening.
constexpr JsonDocumentKind kRegionList{
    .format = "vardel regions",
    .version = 1,
    .notThisKind = "it is not a region list (its \"format\" is not \"vardel regions\")",
    // Thousands of regions fit in far less; anything larger is not a region list.
    .maxBytes = uint64_t{16} << 20,
};

namespace fs = std::filesystem;

// Produces the JSON array of exactly three numbers that point() reads back, with each coordinate
// written by exactFloatText.
std::string triple(const Vec3& v) {
    std::string s = "[";
    s += exactFloatText(v.x);
    s += ", ";
    s += exactFloatText(v.y);
    s += ", ";
    s += exactFloatText(v.z);
    s += "]";
    return s;
}

// An empty parent path means a bare file name such as "r.json", which becomes "."; "a/b/r.json"
// gives "a/b". Without this, joining and absolute() would get an empty folder.
fs::path folderOf(const std::string& path) {
    const fs::path folder = fs::path(path).parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

// A mask's path as the file keeps it: relative to the file's folder.
std::string pathForFile(const std::string& maskPath, const std::string& filePath) {
    // Both sides are made absolute and normalised so that lexically_relative compares like with
    // like. For a mask at /data/masks/cst.nii.gz and a file at /data/r.json, the result is
    // "masks/cst.nii.gz". If absolute() fails for the mask, the path is kept as given; if it fails
    // for the folder, the absolute mask path is written.
    std::error_code error;
    const fs::path mask = fs::absolute(maskPath, error).lexically_normal();
    if (error) return maskPath;
    const fs::path folder = fs::absolute(folderOf(filePath), error).lexically_normal();
    if (error) return mask.generic_string();
    const fs::path relative = mask.lexically_relative(folder);
    // lexically_relative gives an empty path when no relative path exists, and then the absolute
    // path is written instead. generic_string writes '/' separators.
    return relative.empty() ? mask.generic_string() : relative.generic_string();
}

// A mask path from the file, taken relative to its folder.
std::string resolvedPath(const std::string& written, const std::string& filePath) {
    // An absolute path is kept as it is. A relative one is joined to the file's folder and
    // normalised, so "masks/../m.nii" read from /data/r.json becomes /data/m.nii.
    const fs::path p(written);
    return (p.is_absolute() ? p : folderOf(filePath) / p).lexically_normal().string();
}

// Refuses NaN and infinities, as well as anything jsonFloat does not read as a number, so every
// coordinate and size is usable downstream.
std::optional<float> finiteFloat(const JsonValue* v) {
    const std::optional<float> f = jsonFloat(v);
    if (!f || !std::isfinite(*f)) return std::nullopt;
    return f;
}

std::optional<Vec3> point(const JsonValue* v) {
    // The value must be an array of exactly three items; a two- or four-item array, or a value
    // that is not an array, is refused.
    if (!v || v->kind != JsonValue::Kind::Array || v->items.size() != 3) return std::nullopt;
    const auto x = finiteFloat(&v->items[0]), y = finiteFloat(&v->items[1]), z = finiteFloat(&v->items[2]);
    if (!x || !y || !z) return std::nullopt;
    return Vec3{*x, *y, *z};
}

// Returns the text of the first problem found, or nothing on success. `out` is written only after
// every check has passed. Only the named keys are looked up, so unknown members are ignored.
std::optional<std::string> readRegion(const JsonValue& v, const std::string& filePath, SelectionRegion& out) {
    if (v.kind != JsonValue::Kind::Object) return "it is not an object";
    const JsonValue* kind = v.find("kind");
    const JsonValue* role = v.find("role");
    if (!kind || kind->kind != JsonValue::Kind::String) return "it has no kind";
    if (!role || role->kind != JsonValue::Kind::String) return "it has no role";
    SelectionRegion r;
    if (role->text == "include") r.role = RegionRole::Include;
    else if (role->text == "exclude") r.role = RegionRole::Exclude;
    else if (role->text == "ends") r.role = RegionRole::Ends;
    else return "its role is not include, exclude or ends";
    // "shown" is optional. When it is absent, r.shown keeps the value a default SelectionRegion
    // has.
    if (const JsonValue* shown = v.find("shown")) {
        if (shown->kind != JsonValue::Kind::Boolean) return "\"shown\" is not true or false";
        r.shown = shown->boolean;
    }
    // Both helpers return a message naming the key, or store the value and return nothing.
    // needPositive refuses zero and negative values.
    const auto needPoint = [&](const char* key, Vec3& target) -> std::optional<std::string> {
        const std::optional<Vec3> p = point(v.find(key));
        if (!p) return std::string("\"") + key + "\" is not three finite numbers";
        target = *p;
        return std::nullopt;
    };
    const auto needPositive = [&](const char* key, float& target) -> std::optional<std::string> {
        const std::optional<float> f = finiteFloat(v.find(key));
        if (!f || !(*f > 0.0f)) return std::string("\"") + key + "\" is not a number above 0";
        target = *f;
        return std::nullopt;
    };
    if (kind->text == "sphere") {
        r.kind = RegionKind::Sphere;
        if (auto e = needPoint("centre", r.centre)) return e;
        if (auto e = needPositive("radius", r.radius)) return e;
    } else if (kind->text == "cube") {
        r.kind = RegionKind::Cube;
        if (auto e = needPoint("centre", r.centre)) return e;
        if (auto e = needPositive("half_size", r.halfSize)) return e;
    } else if (kind->text == "box") {
        r.kind = RegionKind::Box;
        if (auto e = needPoint("low", r.low)) return e;
        if (auto e = needPoint("high", r.high)) return e;
        // Equal corners are allowed, so a flat box passes. With low [0, 0, 5] and high [1, 1, 4],
        // the box is refused on z.
        if (r.low.x > r.high.x || r.low.y > r.high.y || r.low.z > r.high.z)
            return "its \"low\" corner lies above its \"high\" corner on an axis";
    } else if (kind->text == "mask") {
        r.kind = RegionKind::Mask;
        const JsonValue* path = v.find("path");
        // A NUL byte would cut the path short once it is handed on as a C string, so such a path
        // is refused. The image itself is read later, in readRegionListFile.
        if (!path || path->kind != JsonValue::Kind::String || path->text.empty() ||
            path->text.find('\0') != std::string::npos)
            return "it names no mask image in \"path\"";
        r.maskPath = resolvedPath(path->text, filePath);
    } else {
        return "its kind is not sphere, box, cube or mask";
    }
    out = std::move(r);
    return std::nullopt;
}

}  // namespace

// `path` must be the place the text will actually be written, because mask paths are made relative
// to its folder. Only the fields of each region's kind are written, and "shown" appears only when
// it is false.
std::string regionListJson(const std::vector<SelectionRegion>& regions, const std::string& path) {
    std::vector<std::string> items;
    items.reserve(regions.size());
    for (const SelectionRegion& r : regions) {
        std::string s =
            std::string("{\"kind\": \"") + kindName(r.kind) + "\", \"role\": \"" + roleName(r.role) + "\"";
        switch (r.kind) {
        case RegionKind::Sphere:
            s += ", \"centre\": " + triple(r.centre) + ", \"radius\": " + exactFloatText(r.radius);
            break;
        case RegionKind::Cube:
            s += ", \"centre\": " + triple(r.centre) + ", \"half_size\": " + exactFloatText(r.halfSize);
            break;
        case RegionKind::Box: s += ", \"low\": " + triple(r.low) + ", \"high\": " + triple(r.high); break;
        case RegionKind::Mask: s += ", \"path\": " + jsonQuoted(pathForFile(r.maskPath, path)); break;
        }
        if (!r.shown) s += ", \"shown\": false";
        s += "}";
        items.push_back(std::move(s));
    }
    // The region objects go under the "regions" key, with the format and version taken from
    // kRegionList.
    return jsonDocumentText(kRegionList, {}, "regions", items);
}

// Stops at the first bad region and reports it counting from 1, for example "region 3: its role is
// not include, exclude or ends".
std::optional<std::vector<SelectionRegion>> parseRegionList(std::string_view text, const std::string& path,
                                                            std::string& why) {
    const std::optional<JsonValue> doc = parseJsonDocument(text, kRegionList, why);
    if (!doc) return std::nullopt;
    const JsonValue* list = doc->find("regions");
    if (!list || list->kind != JsonValue::Kind::Array) {
        why = "it has no list of regions";
        return std::nullopt;
    }
    std::vector<SelectionRegion> regions;
    regions.reserve(list->items.size());
    for (size_t k = 0; k < list->items.size(); ++k) {
        SelectionRegion r;
        if (const auto problem = readRegion(list->items[k], path, r)) {
            why = "region " + std::to_string(k + 1) + ": " + *problem;
            return std::nullopt;
        }
        regions.push_back(std::move(r));
    }
    return regions;
}

// On any failure `out` is left as it was, and the message names both the file and the region.
Outcome readRegionListFile(const std::string& path, std::vector<SelectionRegion>& out) {
    const auto fail = [&](const std::string& why) {
        return Outcome::failed("Cannot read the regions of " + quotedPath(path) + ": " + why);
    };
    std::string why;
    const std::optional<std::string> text = readJsonDocumentText(path, kRegionList, why);
    if (!text) return fail(why);
    std::optional<std::vector<SelectionRegion>> regions = parseRegionList(*text, path, why);
    if (!regions) return fail(why);
    // A mask named by several regions is read once and shared.
    std::map<std::string, std::shared_ptr<const RegionMask>> masks;
    for (size_t k = 0; k < regions->size(); ++k) {
        SelectionRegion& r = (*regions)[k];
        if (r.kind != RegionKind::Mask) continue;
        // operator[] inserts an empty pointer the first time a path is seen, so readRegionMask
        // runs once for each distinct path and writes straight into the map slot. Later regions
        // that name the same path reuse the mask already stored there.
        std::shared_ptr<const RegionMask>& mask = masks[r.maskPath];
        if (!mask) {
            if (Outcome o = readRegionMask(r.maskPath, mask); !o.ok())
                return fail("region " + std::to_string(k + 1) + ": " + o.message);
        }
        r.mask = mask;
    }
    // `out` is assigned only here, after every mask has been read.
    out = std::move(*regions);
    return Outcome::done();
}

Outcome writeRegionListFile(const std::string& path, const std::vector<SelectionRegion>& regions) {
    // A mask region with no path could not have its image found again on reading. The check runs
    // before anything is written, so the file on disk stays unchanged.
    for (size_t k = 0; k < regions.size(); ++k)
        if (regions[k].kind == RegionKind::Mask && regions[k].maskPath.empty())
            return Outcome::failed("Cannot write " + quotedPath(path) + ": region " + std::to_string(k + 1) +
                                   " is a mask read from no file");
    return writeFileAtomically(path, regionListJson(regions, path));
}

}  // namespace vardel
