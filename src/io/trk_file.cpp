#include "io/trk_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>
#include <vector>

#include "data/huge_pages.h"
#include "io/binary_file.h"
#include "io/text_reader.h"

namespace vardel {
namespace {

constexpr size_t kHeaderSize = 1000;
constexpr int kMaxNamedArrays = 10;
constexpr size_t kNameBytes = 20;

// Offsets of the header fields.
constexpr size_t kDimensions = 6, kVoxelSizes = 12, kScalarCount = 36, kScalarNames = 38, kPropertyCount = 238,
                 kPropertyNames = 240, kVoxelToRas = 440, kVoxelOrder = 948, kStreamlineCount = 988,
                 kVersion = 992, kHeaderSizeField = 996;

struct HeaderView {
    const uint8_t* bytes;
    bool bigEndian;

    template <typename T>
    T at(size_t offset) const {
        return bigEndian ? loadBig<T>(bytes + offset) : loadLittle<T>(bytes + offset);
    }
};

// One named array in a header's name table: TrackVis names, with nibabel's
// convention of "name\0count" for arrays of more than one value.
struct NamedSlice {
    std::string name;
    int count = 0;
};

// Decodes the ten 20-byte names and the total count as nibabel does:
// every named entry takes its count (1 unless "name\0count" says more),
// and values beyond the named ones form one more array named `rest`.
std::optional<std::string> decodeNames(const uint8_t* names, int total, const char* rest,
                                       std::vector<NamedSlice>& slices) {
    if (total < 0) return "its count " + std::to_string(total) + " is negative";
    if (total == 0) return std::nullopt;
    int used = 0;
    for (int k = 0; k < kMaxNamedArrays; ++k) {
        const char* raw = reinterpret_cast<const char*>(names + k * kNameBytes);
        size_t len = kNameBytes;
        while (len > 0 && raw[len - 1] == '\0') --len;
        if (len == 0) continue;
        const std::string_view text(raw, len);
        const size_t zero = text.find('\0');
        NamedSlice slice{std::string(text.substr(0, zero)), 1};
        uint64_t count = 1;
        if (zero != std::string_view::npos) {
            // As many digits as the 20 bytes hold (nibabel writes 10000 and
            // more in five); at most 18, so the number fits.
            const std::string_view digits = text.substr(zero + 1);
            if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
                return "name " + std::to_string(k + 1) + " has unused bytes that are not zero";
            std::from_chars(digits.data(), digits.data() + digits.size(), count);
        }
        if (slice.name.empty()) return "name " + std::to_string(k + 1) + " is empty but has a count";
        for (const NamedSlice& s : slices)
            if (s.name == slice.name) return "two arrays are named '" + slice.name + "'";
        if (count == 0) continue;
        if (count > static_cast<uint64_t>(total - used))
            return "the names account for more values (" + std::to_string(count + static_cast<uint64_t>(used)) +
                   ") than the header's count " + std::to_string(total);
        slice.count = static_cast<int>(count);
        used += slice.count;
        slices.push_back(std::move(slice));
    }
    if (used < total) {
        // The values no name accounts for are an array named `rest`; a named
        // array of that name would make two, which no file can hold.
        for (const NamedSlice& s : slices)
            if (s.name == rest)
                return "the values beyond the named arrays would be named '" + std::string(rest) +
                       "', as an array already is";
        slices.push_back({rest, total - used});
    }
    return std::nullopt;
}

}  // namespace

std::optional<Affine> trackvisToRasmm(const TractogramSpace& space) {
    Affine scale = kIdentityAffine;
    for (size_t a = 0; a < 3; ++a) {
        const double size = space.voxelSizes[a];
        if (!std::isfinite(size) || size == 0.0) return std::nullopt;
        scale[5 * a] = 1.0 / size;
    }
    Affine halfVoxel = kIdentityAffine;
    halfVoxel[3] = halfVoxel[7] = halfVoxel[11] = -0.5;

    const auto header = orientationFromCodes(space.voxelOrder.empty() ? "LPS" : space.voxelOrder);
    const auto implied = axisOrientation(space.voxelToRasmm);
    if (!header || !implied) return std::nullopt;
    // For each header voxel axis i: the implied voxel axis along the same
    // world axis, and whether the two run the same way.
    std::array<int, 3> target{}, flip{};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            if (header->axis[i] == implied->axis[j]) {
                target[i] = j;
                flip[i] = header->sign[i] == implied->sign[j] ? 1 : -1;
            }
    // nibabel's inv_ornt_aff: row i picks coordinate target[i], flipped
    // about the centre of the image's extent along axis i.
    Affine reorient{};
    for (size_t i = 0; i < 3; ++i) {
        reorient[4 * i + static_cast<size_t>(target[i])] = flip[i];
        const double centre = -(static_cast<double>(space.dimensions[i]) - 1.0) / 2.0;
        reorient[4 * i + 3] = flip[i] * centre - centre;
    }
    reorient[15] = 1.0;
    const Affine out = multiply(space.voxelToRasmm, multiply(reorient, multiply(halfVoxel, scale)));
    if (!invert(out)) return std::nullopt;
    return out;
}

Outcome readTrkFile(const std::string& path, Tractogram& out) {
    BinaryReader in;
    if (Outcome o = in.open(path, "TrackVis file"); !o.ok()) return o;
    std::array<uint8_t, kHeaderSize> raw{};
    if (!in.read(raw.data(), raw.size()))
        return in.failure("too short for the 1000-byte header (" + std::to_string(in.size()) + " bytes)");
    if (std::memcmp(raw.data(), "TRACK", 5) != 0) return in.failure("does not start with TRACK");
    HeaderView h{raw.data(), false};
    if (h.at<int32_t>(kHeaderSizeField) != static_cast<int32_t>(kHeaderSize)) {
        h.bigEndian = true;
        if (h.at<int32_t>(kHeaderSizeField) != static_cast<int32_t>(kHeaderSize))
            return in.failure("the header size field is not 1000 in either byte order");
    }

    Tractogram t;
    const int32_t version = h.at<int32_t>(kVersion);
    if (version < 1 || version > 3)
        return in.failure("header version " + std::to_string(version) + " is not 1, 2 or 3");
    for (size_t a = 0; a < 3; ++a) {
        t.space.dimensions[a] = h.at<int16_t>(kDimensions + 2 * a);
        t.space.voxelSizes[a] = h.at<float>(kVoxelSizes + 4 * a);
        if (!std::isfinite(t.space.voxelSizes[a]) || t.space.voxelSizes[a] == 0.0f)
            return in.failure("voxel size " + std::to_string(a + 1) + " is 0 or not a finite number");
    }
    bool recorded = version != 1;
    if (recorded) {
        for (size_t k = 0; k < 16; ++k) {
            const float v = h.at<float>(kVoxelToRas + 4 * k);
            if (!std::isfinite(v)) return in.failure("vox_to_ras holds a value that is not a finite number");
            // A denormal number is no scale anyone meant, and its inverse
            // is beyond a float: written back, the points would be infinite.
            if (std::fpclassify(v) == FP_SUBNORMAL)
                return in.failure("vox_to_ras holds a denormal number (too close to 0 to be a float's scale)");
            t.space.voxelToRasmm[k] = v;
        }
        recorded = t.space.voxelToRasmm[15] != 0.0;
    }
    if (!recorded) {
        t.space.voxelToRasmm = kIdentityAffine;
        t.warnings.push_back("The TrackVis header of " + quotedPath(path) +
                             " records no vox_to_ras; it is taken as the identity.");
    }
    {
        const char* order = reinterpret_cast<const char*>(raw.data() + kVoxelOrder);
        size_t len = 0;
        while (len < 4 && order[len] != '\0') ++len;
        t.space.voxelOrder.assign(order, len);
        if (t.space.voxelOrder.empty()) {
            t.space.voxelOrder = "LPS";
            t.warnings.push_back("The TrackVis header of " + quotedPath(path) +
                                 " gives no voxel order; TrackVis's default LPS is assumed.");
        }
        for (char& c : t.space.voxelOrder) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (!orientationFromCodes(t.space.voxelOrder))
            return in.failure("the voxel order '" + t.space.voxelOrder + "' does not name the three axes");
    }
    if (!axisOrientation(t.space.voxelToRasmm)) return in.failure("vox_to_ras has no axis directions (it is singular)");
    const auto toWorld = trackvisToRasmm(t.space);
    if (!toWorld) return in.failure("vox_to_ras cannot be inverted");

    const int scalarCount = h.at<int16_t>(kScalarCount);
    const int propertyCount = h.at<int16_t>(kPropertyCount);
    std::vector<NamedSlice> scalars, properties;
    if (auto p = decodeNames(raw.data() + kScalarNames, scalarCount, "scalars", scalars))
        return in.failure("per-point scalars: " + *p);
    if (auto p = decodeNames(raw.data() + kPropertyNames, propertyCount, "properties", properties))
        return in.failure("per-streamline properties: " + *p);
    for (const NamedSlice& s : scalars) t.pointData.push_back({s.name, ScalarType::Float32, s.count, {}});
    for (const NamedSlice& s : properties) t.streamlineData.push_back({s.name, ScalarType::Float32, s.count, {}});

    const int32_t stated = h.at<int32_t>(kStreamlineCount);
    if (stated < 0) return in.failure("the streamline count " + std::to_string(stated) + " is negative");

    const size_t valuesPerPoint = 3 + static_cast<size_t>(std::max(scalarCount, 0));
    const uint64_t bytesPerPoint = 4 * valuesPerPoint;
    const uint64_t propertyBytes = 4 * static_cast<uint64_t>(std::max(propertyCount, 0));
    try {
        // Every point takes at least bytesPerPoint bytes of the file.
        const size_t mostPoints = static_cast<size_t>(in.remaining() / bytesPerPoint);
        // The points become the set's vertex array: huge pages from the start.
        reserveWithHugePages(t.positions, mostPoints * 3);
        for (NamedArray& a : t.pointData) a.bytes.reserve(mostPoints * a.rowBytes());
        t.offsets.push_back(0);
        std::vector<uint8_t> block;
        const Affine& m = *toWorld;
        for (int64_t k = 0; stated == 0 ? in.remaining() > 0 : k < stated; ++k) {
            const std::string which = "streamline " + std::to_string(k + 1) +
                                      (stated > 0 ? " of " + std::to_string(stated) : std::string());
            uint8_t countBytes[4];
            if (!in.read(countBytes, 4)) return in.failure("the file ends before the point count of " + which);
            const int32_t n = h.bigEndian ? loadBig<int32_t>(countBytes) : loadLittle<int32_t>(countBytes);
            if (n < 0) return in.failure(which + " has a negative point count " + std::to_string(n));
            const uint64_t need = static_cast<uint64_t>(n) * bytesPerPoint + propertyBytes;
            if (need > in.remaining())
                return in.failure("the file ends inside " + which + ": its " + std::to_string(n) + " points need " +
                                  std::to_string(need) + " bytes, " + std::to_string(in.remaining()) + " are left");
            block.resize(static_cast<size_t>(need));
            if (!in.read(block.data(), block.size())) return in.failure("the points of " + which + " cannot be read");
            auto value = [&](size_t index) {
                const uint8_t* p = block.data() + 4 * index;
                return h.bigEndian ? loadBig<float>(p) : loadLittle<float>(p);
            };
            for (size_t j = 0; j < static_cast<size_t>(n); ++j) {
                const size_t row = j * valuesPerPoint;
                const double x = value(row), y = value(row + 1), z = value(row + 2);
                const std::array<double, 3> w = apply(m, x, y, z);
                for (size_t a = 0; a < 3; ++a) {
                    const float f = static_cast<float>(w[a]);
                    if (!std::isfinite(f))
                        return in.failure("point " + std::to_string(j + 1) + " of " + which +
                                          " has a coordinate that is not a finite number");
                    t.positions.push_back(f);
                }
                size_t column = 3;
                for (NamedArray& a : t.pointData)
                    for (int c = 0; c < a.components; ++c) {
                        const float v = value(row + column++);
                        const auto* b = reinterpret_cast<const uint8_t*>(&v);
                        a.bytes.insert(a.bytes.end(), b, b + 4);
                    }
            }
            size_t column = static_cast<size_t>(n) * valuesPerPoint;
            for (NamedArray& a : t.streamlineData)
                for (int c = 0; c < a.components; ++c) {
                    const float v = value(column++);
                    const auto* b = reinterpret_cast<const uint8_t*>(&v);
                    a.bytes.insert(a.bytes.end(), b, b + 4);
                }
            t.offsets.push_back(t.offsets.back() + static_cast<uint64_t>(n));
        }
    } catch (const std::bad_alloc&) {
        return in.failure("too large to read into memory");
    }
    if (in.remaining() > 0)
        return in.failure(std::to_string(in.remaining()) + " bytes follow the last of the header's " +
                          std::to_string(stated) + " streamlines");
    if (auto p = tractogramProblem(t)) return in.failure(*p);
    out = std::move(t);
    return Outcome::done();
}

namespace {

// "name" or "name\0count", zero-padded to 20 bytes.
std::optional<std::string> encodeName(const NamedArray& a) {
    std::string name = a.name;
    if (name.empty() || name.find('\0') != std::string::npos) return std::nullopt;
    if (a.components > 1) name += '\0' + std::to_string(a.components);
    if (name.size() > kNameBytes) return std::nullopt;
    name.resize(kNameBytes, '\0');
    return name;
}

Outcome refuse(const std::string& path, const std::string& why) {
    return Outcome::failed("Cannot write " + quotedPath(path) + " as a TrackVis file: " + why);
}

std::optional<std::string> nameTable(const std::vector<NamedArray>& arrays, const char* kind, uint8_t* table,
                                     int& total) {
    if (arrays.size() > static_cast<size_t>(kMaxNamedArrays))
        return "it holds " + std::to_string(arrays.size()) + " " + kind + " arrays; the format names at most 10";
    total = 0;
    for (size_t k = 0; k < arrays.size(); ++k) {
        const auto name = encodeName(arrays[k]);
        if (!name) return std::string(kind) + " array '" + arrays[k].name + "' has a name the 20 bytes cannot hold";
        std::memcpy(table + k * kNameBytes, name->data(), kNameBytes);
        total += arrays[k].components;
    }
    if (total > std::numeric_limits<int16_t>::max())
        return "its " + std::string(kind) + " arrays hold more values than the format's count can say";
    return std::nullopt;
}

template <typename T>
void put(uint8_t* header, size_t offset, T v) {
    std::memcpy(header + offset, &v, sizeof v);
}

}  // namespace

Outcome writeTrkFile(const std::string& path, const Tractogram& t) {
    if (auto p = tractogramProblem(t)) return refuse(path, *p);
    TractogramSpace space = t.space;
    if (space.voxelOrder.empty()) {
        const auto implied = axisOrientation(space.voxelToRasmm);
        if (!implied) return refuse(path, "its voxel-to-world affine is singular");
        const auto codes = axisCodes(*implied);
        space.voxelOrder.assign(codes.begin(), codes.end());
    }
    // The header holds vox_to_ras as floats, and a reader maps the points
    // through those: so does the writer, and what a reader would refuse is
    // not written.
    for (double& v : space.voxelToRasmm) {
        v = static_cast<float>(v);
        if (!std::isfinite(v) || std::fpclassify(static_cast<float>(v)) == FP_SUBNORMAL)
            return refuse(path, "its voxel-to-world affine holds a value that no float (or only a denormal) holds");
    }
    const auto toWorld = trackvisToRasmm(space);
    const auto fromWorld = toWorld ? invert(*toWorld) : std::nullopt;
    if (!fromWorld) return refuse(path, "its space has no invertible voxel-millimetre transform");
    if (t.streamlineCount() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return refuse(path, "it holds more streamlines than the format's count can say");

    std::array<uint8_t, kHeaderSize> header{};
    std::memcpy(header.data(), "TRACK", 5);
    for (size_t a = 0; a < 3; ++a) {
        const int d = space.dimensions[a];
        if (d < std::numeric_limits<int16_t>::min() || d > std::numeric_limits<int16_t>::max())
            return refuse(path, "its image dimension " + std::to_string(d) + " does not fit the header");
        put(header.data(), kDimensions + 2 * a, static_cast<int16_t>(d));
        put(header.data(), kVoxelSizes + 4 * a, space.voxelSizes[a]);
    }
    int scalarTotal = 0, propertyTotal = 0;
    if (auto p = nameTable(t.pointData, "per-point", header.data() + kScalarNames, scalarTotal)) return refuse(path, *p);
    if (auto p = nameTable(t.streamlineData, "per-streamline", header.data() + kPropertyNames, propertyTotal))
        return refuse(path, *p);
    put(header.data(), kScalarCount, static_cast<int16_t>(scalarTotal));
    put(header.data(), kPropertyCount, static_cast<int16_t>(propertyTotal));
    for (size_t k = 0; k < 16; ++k) put(header.data(), kVoxelToRas + 4 * k, static_cast<float>(space.voxelToRasmm[k]));
    std::memcpy(header.data() + kVoxelOrder, space.voxelOrder.data(), std::min<size_t>(space.voxelOrder.size(), 4));
    put(header.data(), kStreamlineCount, static_cast<int32_t>(t.streamlineCount()));
    put(header.data(), kVersion, int32_t{2});
    put(header.data(), kHeaderSizeField, static_cast<int32_t>(kHeaderSize));

    for (size_t s = 0; s < t.streamlineCount(); ++s)
        if (t.pointsOf(s) > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
            return refuse(path, "streamline " + std::to_string(s + 1) + " has more points than the format can count");

    const Affine& m = *fromWorld;
    // Every point must land on finite floats in the file's voxel space, and
    // read back from there as finite floats too (near a float's limit the
    // rounding on the way could make a coordinate infinite).
    const auto asFloats = [](const std::array<double, 3>& v, std::array<float, 3>& f) {
        for (size_t a = 0; a < 3; ++a) f[a] = static_cast<float>(v[a]);
        return std::isfinite(f[0]) && std::isfinite(f[1]) && std::isfinite(f[2]);
    };
    for (size_t j = 0; j < t.pointCount(); ++j) {
        const float* p = &t.positions[3 * j];
        std::array<float, 3> voxel{}, back{};
        if (!asFloats(apply(m, p[0], p[1], p[2]), voxel) ||
            !asFloats(apply(*toWorld, voxel[0], voxel[1], voxel[2]), back))
            return refuse(path, "point " + std::to_string(j + 1) +
                                    " lies beyond what a float holds in the space's voxel millimetres");
    }

    BinaryWriter out;
    if (Outcome o = out.open(path); !o.ok()) return o;
    out.write(header.data(), header.size());
    for (size_t s = 0; s < t.streamlineCount(); ++s) {
        const size_t first = static_cast<size_t>(t.offsets[s]);
        const size_t count = t.pointsOf(s);
        out.value(static_cast<int32_t>(count));
        for (size_t j = first; j < first + count; ++j) {
            const float* p = &t.positions[3 * j];
            const std::array<double, 3> v = apply(m, p[0], p[1], p[2]);
            for (double c : v) out.value(static_cast<float>(c));
            for (const NamedArray& a : t.pointData)
                for (int c = 0; c < a.components; ++c) out.value(a.value(j, c));
        }
        for (const NamedArray& a : t.streamlineData)
            for (int c = 0; c < a.components; ++c) out.value(a.value(s, c));
    }
    return out.finish();
}

}  // namespace vardel
