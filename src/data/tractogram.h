#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/affine.h"
#include "data/scalar_type.h"

namespace vardel {

// A named array of values per point or per streamline: `components` values
// per row, kept in the type and bytes (little-endian) the file stored, so
// that writing it back gives the file's own values.
struct NamedArray {
    std::string name;
    ScalarType type = ScalarType::Float32;
    int components = 1;
    std::vector<uint8_t> bytes;

    size_t rowBytes() const { return scalarTypeSize(type) * static_cast<size_t>(components); }
    size_t rows() const { return components > 0 ? bytes.size() / rowBytes() : 0; }
    float value(size_t row, int component) const {
        return scalarAsFloat(bytes.data(), type, row * static_cast<size_t>(components) + static_cast<size_t>(component));
    }
};

// A named set of streamlines (TRX's groups): indices, ascending or not.
struct StreamlineGroup {
    std::string name;
    std::vector<uint32_t> members;
};

// The image space a tractography file refers to: what its header says
// beyond the points, kept to write the points back the way they came.
struct TractogramSpace {
    // Voxel indices to world RAS+ millimetres (as TrackVis and TRX headers
    // store it).
    Affine voxelToRasmm = kIdentityAffine;
    std::array<int, 3> dimensions{1, 1, 1};
    std::array<float, 3> voxelSizes{1.0f, 1.0f, 1.0f};
    // TrackVis's voxel order ("LPS", "RAS"); empty when the file gave none.
    std::string voxelOrder;
};

// Streamlines as the tractography files hold them, independent of how a
// FiberSet stores its fibers: every point in world RAS+ millimetres (the
// space nibabel reports), streamline i made of points offsets[i] up to
// offsets[i + 1]. The readers fill it completely or not at all.
struct Tractogram {
    std::vector<float> positions;   // x, y, z per point
    std::vector<uint64_t> offsets;  // streamline count + 1 entries, the first 0, the last the point count
    std::vector<NamedArray> pointData;       // one row per point
    std::vector<NamedArray> streamlineData;  // one row per streamline
    std::vector<StreamlineGroup> groups;
    TractogramSpace space;
    // The other key-value lines of an MRtrix header, in file order.
    std::vector<std::pair<std::string, std::string>> headerFields;
    // What a reader assumed or left out, for the user to see.
    std::vector<std::string> warnings;

    size_t streamlineCount() const { return offsets.empty() ? 0 : offsets.size() - 1; }
    size_t pointCount() const { return positions.size() / 3; }
    size_t pointsOf(size_t streamline) const {
        return static_cast<size_t>(offsets[streamline + 1] - offsets[streamline]);
    }
};

// What is inconsistent in `t` (offsets that do not start at 0, decrease or
// miss the point count; a non-finite coordinate; an array or group whose
// size or indices do not fit), or empty when nothing is. With
// `withPositions` false the positions are not looked at: a record kept
// beside fibers that hold the points itself.
std::optional<std::string> tractogramProblem(const Tractogram& t, bool withPositions = true);

// The chosen streamlines of `t`, in the given order, with their rows of
// every array; groups keep the chosen members, renumbered. Space, header
// fields and warnings are copied. Indices must name streamlines of `t`.
Tractogram selectStreamlines(const Tractogram& t, const std::vector<size_t>& chosen);

}  // namespace vardel
