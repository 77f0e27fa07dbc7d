#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/affine.h"
#include "data/fiber.h"

namespace vardel {

struct FiberSet;
struct Workspace;

// Region selection: fibers chosen by a list of regions in the left set's
// world millimetres (the coordinates its points are held in: RAS+ for
// tractograms, y negated for DTI text files), beside the three-box selection
// in the normalised view space.
enum class RegionKind : uint8_t {
    Box,     // axis-aligned, its own extent per axis
    Sphere,  // centre and radius
    Mask,    // the non-zero voxels of a NIfTI image
    Cube,    // a cube met as the three-box selection meets its boxes
};

// What a fiber must do with a region to be selected.
enum class RegionRole : uint8_t {
    Include,  // meet it
    Exclude,  // not meet it
    Ends,     // have one of its two end points in it
};

// A mask image reduced to what membership needs: one byte per voxel and the
// map from world millimetres to voxel indices.
struct RegionMask {
    std::array<int, 3> size{0, 0, 0};
    std::vector<uint8_t> inside;  // 1 where the image is non-zero (and a number); x fastest
    Affine voxelToWorld = kIdentityAffine;
    Affine worldToVoxel = kIdentityAffine;
    size_t insideCount = 0;
    // The smallest index box holding every voxel inside, first and last
    // index per axis (meaningless when insideCount is 0): a point whose
    // nearest voxel lies beyond it is outside without a lookup, which spares
    // most points of a small region in a large image the memory access.
    std::array<int, 3> insideFirst{}, insideLast{};
    // Centres (world mm) of the voxels inside with a face neighbour outside,
    // at most kMaxOutlinePoints of them evenly taken: what the view draws.
    std::vector<Vec3> outline;
};

inline constexpr size_t kMaxOutlinePoints = 200000;

// A mask from an image's values (x fastest) and its voxel-to-world affine.
// A voxel is inside when its value is non-zero and not NaN. Empty when the
// affine cannot be inverted or the values do not fill the size.
std::optional<RegionMask> makeRegionMask(const std::array<int, 3>& size, const std::vector<float>& values,
                                         const Affine& voxelToWorld);

// One region of the list. Which fields count depends on the kind.
struct SelectionRegion {
    RegionKind kind = RegionKind::Sphere;
    RegionRole role = RegionRole::Include;
    Vec3 low{}, high{};     // Box: its corners, low <= high on every axis
    Vec3 centre{};          // Sphere and Cube
    float radius = 0.0f;    // Sphere
    float halfSize = 0.0f;  // Cube: half its edge
    std::string maskPath;   // Mask: the image it was read from
    std::shared_ptr<const RegionMask> mask;
    bool shown = true;      // drawn in the 3D view; membership does not look at it
};

// Same kind, role, shape, mask (the same image object) and visibility.
bool sameRegion(const SelectionRegion& a, const SelectionRegion& b);
bool sameRegions(const std::vector<SelectionRegion>& a, const std::vector<SelectionRegion>& b);

// "Include sphere", "Exclude mask cst.nii.gz", ...
std::string describeRegion(const SelectionRegion& region);
const char* roleName(RegionRole role);  // "include", "exclude", "ends"
const char* kindName(RegionKind kind);  // "box", "sphere", "mask", "cube"

// Whether world point p lies in the region. Box and cube: on every axis
// low <= p <= high, bounds included. Sphere: squared distance from the
// centre at most the squared radius, in double. Mask: the voxel nearest to
// p's continuous voxel index v = worldToVoxel * p (floor(v + 0.5) per
// axis, in double) lies in the image and is inside; points outside the
// image are in no voxel.
bool pointInRegion(const SelectionRegion& region, const Vec3& p);

// Whether a fiber meets the region. Box, sphere and mask: one of its points
// lies in it. Cube: as the three-box selection finds its members, a point
// inside or a segment through a face.
bool fiberMeetsRegion(const SelectionRegion& region, const std::vector<Vec3>& points);

// Per fiber of `set`, 1 when the regions select it: it meets every include
// region, meets no exclude region, and for every ends region its first or
// its last point lies in that region (for a cube region: inside the cube).
// Without an include region every fiber that passes the others is
// selected; an empty list selects nothing. A fiber without points meets no
// region. Points come from the set's flat vertex array; `threads` <= 0
// takes the machine's cores for large sets.
std::vector<uint8_t> regionSelection(const FiberSet& set, const std::vector<SelectionRegion>& regions,
                                     int threads = 0);
// The fibers regionSelection selects, ascending.
std::vector<int> regionSelectedFiberList(const FiberSet& set, const std::vector<SelectionRegion>& regions,
                                         int threads = 0);

// The region list of the workspace (selectionRegions) and its result
// (regionSelectedFibers). Each change computes the result again.
int addRegion(Workspace& ws, SelectionRegion region);  // returns the new index
bool removeRegion(Workspace& ws, int index);
bool setRegion(Workspace& ws, int index, SelectionRegion region);
void replaceRegions(Workspace& ws, std::vector<SelectionRegion> regions);
// regionSelectedFibers for the current regions and fibers.
void updateRegionSelection(Workspace& ws);
// Selects the fibers of the region selection (others keep their state) and
// commits; returns how many it selected.
int applyRegionSelection(Workspace& ws);

}  // namespace vardel
