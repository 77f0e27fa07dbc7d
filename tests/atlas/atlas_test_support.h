#pragma once

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "atlas/alignment.h"
#include "data/dti_reader.h"
#include "data/fiber_set.h"
#include "data/phantom.h"

namespace vardel::test {

inline Fiber lineFiber(const std::vector<Vec3>& points) {
    Fiber f;
    f.setPoints(points);
    return f;
}

// A set of the given fibers with its flags, labels and drawing arrays.
inline FiberSet setOf(std::vector<Fiber> fibers) {
    FiberSet set;
    set.fibers = std::move(fibers);
    set.resetFiberFlags();
    set.rebuildVertexArrays();
    return set;
}

// The phantom of the command line (five shapes, fiber i in bundle i % 5;
// or the grid of nine alike bundles, fiber i in bundle i % 9), read back as
// the left set is.
inline FiberSet phantomSet(int fibers, uint32_t seed, int points = 30, PhantomLayout layout = PhantomLayout::Shapes) {
    const std::string path = testing::TempDir() + "/atlas_phantom_" + std::to_string(fibers) + "_" +
                             std::to_string(seed) + "_" + std::to_string(points) + "_" +
                             std::to_string(static_cast<int>(layout)) + ".data";
    PhantomOptions options;
    options.fibers = fibers;
    options.points = points;
    options.seed = seed;
    options.layout = layout;
    EXPECT_TRUE(writePhantomFile(path, options).ok());
    FiberSet set;
    EXPECT_TRUE(loadDtiFile(set, path).ok());
    return set;
}

// An affine map about `centre`: p -> centre + R Sh S (p - centre) + t, with
// R = Rz Ry Rx (degrees), S the per-axis scales, Sh the shears (xy, xz, yz).
inline PointMap affineAbout(const Vec3& centre, const double (&degrees)[3], const double (&scales)[3],
                          const double (&shears)[3], const double (&t)[3]) {
    const double k = 3.141592653589793 / 180.0;
    const double cx = std::cos(degrees[0] * k), sx = std::sin(degrees[0] * k);
    const double cy = std::cos(degrees[1] * k), sy = std::sin(degrees[1] * k);
    const double cz = std::cos(degrees[2] * k), sz = std::sin(degrees[2] * k);
    const double rx[9] = {1, 0, 0, 0, cx, -sx, 0, sx, cx};
    const double ry[9] = {cy, 0, sy, 0, 1, 0, -sy, 0, cy};
    const double rz[9] = {cz, -sz, 0, sz, cz, 0, 0, 0, 1};
    const double sh[9] = {1, shears[0], shears[1], 0, 1, shears[2], 0, 0, 1};
    const double sc[9] = {scales[0], 0, 0, 0, scales[1], 0, 0, 0, scales[2]};
    auto mul = [](const double* a, const double* b, double* c) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                c[i * 3 + j] = 0;
                for (int m = 0; m < 3; ++m) c[i * 3 + j] += a[i * 3 + m] * b[m * 3 + j];
            }
    };
    double ryx[9], r[9], shs[9], a[9];
    mul(ry, rx, ryx);
    mul(rz, ryx, r);
    mul(sh, sc, shs);
    mul(r, shs, a);
    const double c[3] = {centre.x, centre.y, centre.z};
    PointMap map{};
    for (int i = 0; i < 3; ++i) {
        double shift = c[i] + t[i];
        for (int j = 0; j < 3; ++j) {
            map[static_cast<size_t>(i * 4 + j)] = a[i * 3 + j];
            shift -= a[i * 3 + j] * c[j];
        }
        map[static_cast<size_t>(i * 4 + 3)] = shift;
    }
    return map;
}

inline Vec3 centreOfPoints(const FiberSet& set) {
    double s[3] = {0, 0, 0};
    size_t n = 0;
    for (const Fiber& f : set.fibers)
        for (const Vec3& p : f.points) {
            s[0] += p.x;
            s[1] += p.y;
            s[2] += p.z;
            ++n;
        }
    return {static_cast<float>(s[0] / n), static_cast<float>(s[1] / n), static_cast<float>(s[2] / n)};
}

// What a refused or cancelled transfer must leave as it was.
struct Untouched {
    std::vector<int32_t> labels;
    int32_t classCount;
    std::vector<uint8_t> selected;
    bool atlasHadTable;
    explicit Untouched(const FiberSet& left, const FiberSet& atlas)
        : labels(left.labels), classCount(left.classCount), selected(left.selected),
          atlasHadTable(atlas.combinedDistances.has_value()) {}
    void check(const FiberSet& left, const FiberSet& atlas) const {
        EXPECT_EQ(left.labels, labels);
        EXPECT_EQ(left.classCount, classCount);
        EXPECT_EQ(left.selected, selected);
        EXPECT_EQ(atlas.combinedDistances.has_value(), atlasHadTable);
    }
};

}  // namespace vardel::test
