/*
 * Decides for each fiber whether a list of regions selects it, folding each region's role into a
 * running AND. Box, cube, sphere and mask membership are written out directly; a cube also catches
 * fibers whose segments pass through it between points. A mask maps the point to voxel space
 * through PlainVoxelMap and reads the nearest voxel. plainRegionSelection gives one 0/1 byte per
 * fiber.
 */
#pragma once

// Region selection written out plainly, for tests and the benchmark to hold
// the fast one against: every point of every fiber (from the fibers' own
// point lists) against every region, without early exits; a mask's voxel
// found through an inverse of its affine worked out here by the adjugate,
// not by the library's invert().

#include <cmath>
#include <cstdint>
#include <vector>

#include "data/fiber_set.h"
#include "selection/regions.h"
#include "support/plain_box_members.h"

namespace vardel::test {

// The inverse of a mask's voxel-to-world map, as the 3 x 3 inverse (by the
// adjugate over the determinant) and the translation.
struct PlainVoxelMap {
    // Row-major inverse of the affine's upper-left 3 x 3.
    double inverse[3][3];
    double shift[3];

    // Reads the affine as a row-major 3 x 4: entries 0–2, 4–6 and 8–10 form the matrix, and 3, 7
    // and 11 the translation.
    explicit PlainVoxelMap(const Affine& a) {
        const double m[3][3] = {{a[0], a[1], a[2]}, {a[4], a[5], a[6]}, {a[8], a[9], a[10]}};
        // Determinant by cofactor expansion along the first row.
        const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                // Cofactor of (c, r), the transpose taken on the way.
                const int r0 = (c + 1) % 3, r1 = (c + 2) % 3, c0 = (r + 1) % 3, c1 = (r + 2) % 3;
                // Taking rows after c and columns after r cyclically gives each cofactor the right
                // sign without a (−1)^(r+c) factor. For diag(2, 4, 8), det is 64 and inverse[0][0]
                // = 4·8/64 = 0.5.
                inverse[r][c] = (m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]) / det;
            }
        shift[0] = a[3], shift[1] = a[7], shift[2] = a[11];
    }

    // Subtracts the translation first, then applies the inverse matrix, giving continuous voxel
    // coordinates.
    void voxelOf(const Vec3& p, double v[3]) const {
        const double d[3] = {p.x - shift[0], p.y - shift[1], p.z - shift[2]};
        for (int r = 0; r < 3; ++r) v[r] = inverse[r][0] * d[0] + inverse[r][1] * d[1] + inverse[r][2] * d[2];
    }
};

inline bool plainPointInRegion(const SelectionRegion& r, const Vec3& p) {
    switch (r.kind) {
    case RegionKind::Box:
        return r.low.x <= p.x && p.x <= r.high.x && r.low.y <= p.y && p.y <= r.high.y && r.low.z <= p.z &&
               p.z <= r.high.z;
    case RegionKind::Cube: {
        const float h = r.halfSize;
        return r.centre.x - h <= p.x && p.x <= r.centre.x + h && r.centre.y - h <= p.y && p.y <= r.centre.y + h &&
               r.centre.z - h <= p.z && p.z <= r.centre.z + h;
    }
    case RegionKind::Sphere: {
        const double dx = double{p.x} - r.centre.x, dy = double{p.y} - r.centre.y, dz = double{p.z} - r.centre.z;
        // Points exactly at the radius count as inside; the differences are taken in double.
        return std::sqrt(dx * dx + dy * dy + dz * dz) <= r.radius;
    }
    case RegionKind::Mask: {
        if (!r.mask) return false;
        double v[3];
        // The inverse is rebuilt for every point tested.
        PlainVoxelMap(r.mask->voxelToWorld).voxelOf(p, v);
        long index[3];
        for (int a = 0; a < 3; ++a) {
            // Rounds to the nearest voxel with halves going up: v = 2.5 gives 3, and v = −0.5
            // gives 0.
            const double nearest = std::floor(v[a] + 0.5);
            // A point that rounds outside the grid is outside the mask; the negated form also
            // rejects NaN.
            if (!(nearest >= 0 && nearest < r.mask->size[static_cast<size_t>(a)])) return false;
            index[a] = static_cast<long>(nearest);
        }
        const long nx = r.mask->size[0], ny = r.mask->size[1];
        // Voxels are stored x fastest, then y, then z. Voxel (1, 2, 3) in a 4 x 5 grid is at 1 +
        // 4·(2 + 5·3) = 69.
        return r.mask->inside[static_cast<size_t>(index[0] + nx * (index[1] + ny * index[2]))] != 0;
    }
    }
    return false;
}

inline bool plainFiberMeetsRegion(const SelectionRegion& r, const std::vector<Vec3>& points) {
    bool meets = false;
    for (const Vec3& p : points) meets = meets || plainPointInRegion(r, p);
    // Kinds other than a cube are decided by their points alone, and so is a cube that a point
    // already meets.
    if (r.kind != RegionKind::Cube || meets) return meets;
    const float lo[3] = {r.centre.x - r.halfSize, r.centre.y - r.halfSize, r.centre.z - r.halfSize};
    const float hi[3] = {r.centre.x + r.halfSize, r.centre.y + r.halfSize, r.centre.z + r.halfSize};
    const int axes[6] = {0, 0, 1, 1, 2, 2};
    const float values[6] = {hi[0], lo[0], hi[1], lo[1], hi[2], lo[2]};
    for (int f = 0; f < 6; ++f)
        for (size_t k = 0; k + 1 < points.size(); ++k)
            meets = meets || plain_box::segmentCrossesFace(points[k], points[k + 1], axes[f], values[f], lo, hi);
    return meets;
}

inline bool plainFiberSelected(const std::vector<SelectionRegion>& regions, const std::vector<Vec3>& points) {
    // An empty list selects nothing, where the running AND alone would select every fiber.
    if (regions.empty()) return false;
    // Starts true and is ANDed with every region, so a fiber is selected only when all regions
    // agree.
    bool selected = true;
    for (const SelectionRegion& r : regions) {
        switch (r.role) {
        case RegionRole::Include: selected = selected && plainFiberMeetsRegion(r, points); break;
        case RegionRole::Exclude: selected = selected && !plainFiberMeetsRegion(r, points); break;
        case RegionRole::Ends:
            // An Ends region tests just the first and last points, and an empty fiber fails it.
            selected = selected && !points.empty() &&
                       (plainPointInRegion(r, points.front()) || plainPointInRegion(r, points.back()));
            break;
        }
    }
    return selected;
}

inline std::vector<uint8_t> plainRegionSelection(const FiberSet& set, const std::vector<SelectionRegion>& regions) {
    std::vector<uint8_t> selected;
    // One byte per fiber, in the set's order.
    for (const Fiber& f : set.fibers) selected.push_back(plainFiberSelected(regions, f.points) ? 1 : 0);
    return selected;
}

}  // namespace vardel::test
