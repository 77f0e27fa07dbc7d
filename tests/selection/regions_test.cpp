#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "render/render_fixtures.h"
#include "selection/left_fiber_list.h"
#include "selection/regions.h"
#include "support/plain_regions.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

using Mask = std::shared_ptr<const RegionMask>;

SelectionRegion sphere(RegionRole role, Vec3 c, float r) {
    SelectionRegion s;
    s.kind = RegionKind::Sphere;
    s.role = role;
    s.centre = c;
    s.radius = r;
    return s;
}

SelectionRegion box(RegionRole role, Vec3 low, Vec3 high) {
    SelectionRegion s;
    s.kind = RegionKind::Box;
    s.role = role;
    s.low = low;
    s.high = high;
    return s;
}

SelectionRegion cube(RegionRole role, Vec3 c, float half) {
    SelectionRegion s;
    s.kind = RegionKind::Cube;
    s.role = role;
    s.centre = c;
    s.halfSize = half;
    return s;
}

SelectionRegion mask(RegionRole role, const Mask& m) {
    SelectionRegion s;
    s.kind = RegionKind::Mask;
    s.role = role;
    s.maskPath = "mask.nii.gz";
    s.mask = m;
    return s;
}

Affine translatedAffine(double zoom, double x, double y, double z) {
    return {zoom, 0, 0, x, 0, zoom, 0, y, 0, 0, zoom, z, 0, 0, 0, 1};
}

// A rotation of 30 degrees about z, voxel sizes 2, 3 and 1.5, shifted.
const Affine kOblique = [] {
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    return Affine{2 * c, -3 * s, 0, 10, 2 * s, 3 * c, 0, -5, 0, 0, 1.5, 3, 0, 0, 0, 1};
}();

// A mask of the given size and affine with the listed voxels inside.
Mask maskOf(std::array<int, 3> size, const Affine& affine, const std::vector<std::array<int, 3>>& inside) {
    std::vector<float> values(static_cast<size_t>(size[0] * size[1] * size[2]), 0.0f);
    for (const auto& v : inside) values[static_cast<size_t>(v[0] + size[0] * (v[1] + size[1] * v[2]))] = 1.0f;
    auto m = makeRegionMask(size, values, affine);
    EXPECT_TRUE(m.has_value());
    return std::make_shared<const RegionMask>(std::move(*m));
}

Vec3 worldOf(const Affine& a, double i, double j, double k) {
    const auto w = apply(a, i, j, k);
    return {static_cast<float>(w[0]), static_cast<float>(w[1]), static_cast<float>(w[2])};
}

// Voxels of 2 mm from the origin: voxel (i, j, k) is centred at (2i, 2j,
// 2k) and reaches 1 mm either side. Voxels (1, 1, 1) and (2, 1, 1) are in.
const Mask kGrid = maskOf({4, 4, 4}, translatedAffine(2, 0, 0, 0), {{1, 1, 1}, {2, 1, 1}});
const Mask kEmpty = maskOf({4, 4, 4}, translatedAffine(2, 0, 0, 0), {});
const Mask kFarAway = maskOf({4, 4, 4}, translatedAffine(2, 1000, 1000, 1000), {{1, 1, 1}, {2, 1, 1}});
const Mask kObliqueMask = maskOf({6, 6, 4}, kOblique, {{2, 3, 1}});

struct Case {
    const char* name;
    std::vector<SelectionRegion> regions;
    std::vector<Vec3> points;
    bool selected;
};

constexpr RegionRole In = RegionRole::Include, Out = RegionRole::Exclude, Ends = RegionRole::Ends;

std::vector<Case> cases() {
    const std::vector<Vec3> alongX = {{-5, 0, 0}, {-2, 0, 0}, {0, 0, 0}, {2, 0, 0}, {5, 0, 0}};
    const std::vector<Vec3> overGrid = {{-6, 2, 2}, {2, 2, 2}, {10, 2, 2}};  // middle point in voxel (1, 1, 1)
    return {
        {"sphere include: a point inside", {sphere(In, {0, 0.5f, 0}, 1)}, alongX, true},
        {"sphere include: a point exactly on the surface", {sphere(In, {0, 0, 0}, 2)}, {{2, 0, 0}, {9, 9, 9}}, true},
        {"sphere include: a point just outside", {sphere(In, {0, 0, 0}, 2)}, {{2.0001f, 0, 0}, {9, 9, 9}}, false},
        {"sphere include: points step over it", {sphere(In, {1, 0, 0}, 0.5f)}, alongX, false},
        {"sphere exclude: a point inside", {sphere(Out, {0, 0, 0}, 1)}, alongX, false},
        {"sphere exclude: passing by", {sphere(Out, {0, 3, 0}, 1)}, alongX, true},
        {"sphere ends: the first point", {sphere(Ends, {-5, 0, 0}, 1)}, alongX, true},
        {"sphere ends: the last point", {sphere(Ends, {5, 0, 0}, 1)}, alongX, true},
        {"sphere ends: only the middle meets it", {sphere(Ends, {0, 0, 0}, 1)}, alongX, false},
        {"box include: a point on a face", {box(In, {2, -1, -1}, {3, 1, 1})}, alongX, true},
        {"box include: a point on a corner", {box(In, {5, 0, 0}, {6, 1, 1})}, alongX, true},
        {"box include: points step over it", {box(In, {0.5f, -1, -1}, {1.5f, 1, 1})}, alongX, false},
        {"box exclude: a point inside", {box(Out, {-1, -1, -1}, {1, 1, 1})}, alongX, false},
        {"box ends: only the middle meets it", {box(Ends, {-1, -1, -1}, {1, 1, 1})}, alongX, false},
        {"box ends: the last point", {box(Ends, {4, -1, -1}, {6, 1, 1})}, alongX, true},
        {"cube include: a segment through a face", {cube(In, {1, 0, 0}, 0.5f)}, alongX, true},
        {"cube include: a point on its edge", {cube(In, {5.5f, 0.5f, 0}, 0.5f)}, alongX, true},
        {"cube exclude: a segment through a face", {cube(Out, {1, 0, 0}, 0.5f)}, alongX, false},
        {"cube ends: a segment through it is no end", {cube(Ends, {1, 0, 0}, 0.5f)}, alongX, false},
        {"cube ends: the first point", {cube(Ends, {-5, 0, 0}, 0.5f)}, alongX, true},
        {"mask include: the nearest voxel is in", {mask(In, kGrid)}, overGrid, true},
        {"mask include: up to the half-voxel line", {mask(In, kGrid)}, {{4.999f, 2, 2}, {4.999f, 9, 2}}, true},
        {"mask include: the half-voxel line rounds up, out", {mask(In, kGrid)}, {{5, 2, 2}, {5, 9, 2}}, false},
        {"mask include: half a voxel before voxel 1", {mask(In, kGrid)}, {{1, 2, 2}, {1, 9, 2}}, true},
        {"mask include: points outside the image", {mask(In, kGrid)}, {{-3, 2, 2}, {2, 2, -3}, {2, 9, 2}}, false},
        {"mask exclude: a point inside", {mask(Out, kGrid)}, overGrid, false},
        {"mask exclude: passing by", {mask(Out, kGrid)}, {{-6, 6, 6}, {10, 6, 6}}, true},
        {"mask ends: only the middle meets it", {mask(Ends, kGrid)}, overGrid, false},
        {"mask ends: the last point", {mask(Ends, kGrid)}, {{10, 9, 9}, {4, 2, 2}}, true},
        {"empty mask include", {mask(In, kEmpty)}, overGrid, false},
        {"empty mask exclude", {mask(Out, kEmpty)}, overGrid, true},
        {"mask outside the data include", {mask(In, kFarAway)}, overGrid, false},
        {"mask outside the data exclude", {mask(Out, kFarAway)}, overGrid, true},
        {"oblique mask: the voxel's centre", {mask(In, kObliqueMask)},
         {worldOf(kOblique, 2, 3, 1), {0, 0, 0}}, true},
        {"oblique mask: near its corner", {mask(In, kObliqueMask)},
         {worldOf(kOblique, 2.45, 2.55, 1.45), {0, 0, 0}}, true},
        {"oblique mask: the neighbouring voxel", {mask(In, kObliqueMask)},
         {worldOf(kOblique, 2.55, 3, 1), worldOf(kOblique, 2, 3.55, 1), {0, 0, 0}}, false},
        {"no region", {}, alongX, false},
        {"two includes: meets both", {sphere(In, {-5, 0, 0}, 1), box(In, {4, -1, -1}, {6, 1, 1})}, alongX, true},
        {"two includes: meets one", {sphere(In, {-5, 0, 0}, 1), box(In, {4, 2, -1}, {6, 3, 1})}, alongX, false},
        {"include and exclude both met", {sphere(In, {-5, 0, 0}, 1), mask(Out, kGrid)},
         {{-5, 0, 0}, {2, 2, 2}}, false},
        {"excludes alone: passing by", {sphere(Out, {0, 9, 0}, 1), box(Out, {9, 9, 9}, {10, 10, 10})}, alongX, true},
        {"ends of both kinds", {sphere(Ends, {-5, 0, 0}, 1), mask(Ends, kGrid)}, {{-5, 0, 0}, {2, 2, 2}}, true},
        {"no points: an include", {sphere(In, {0, 0, 0}, 1e6f)}, {}, false},
        {"no points: an exclude alone", {sphere(Out, {0, 0, 0}, 1e6f)}, {}, true},
        {"no points: an ends region", {sphere(Ends, {0, 0, 0}, 1e6f)}, {}, false},
    };
}

// Each case once through the selection of a set and once through the
// plain computation, both against the expected answer.
TEST(RegionSelection, TableOfCasesAgreesWithThePlainComputation) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        FiberSet set;
        testing::fillSet(set, {c.points, {{100, 100, 100}}});
        const std::vector<uint8_t> selected = regionSelection(set, c.regions);
        ASSERT_EQ(selected.size(), 2u);
        EXPECT_EQ(selected[0] == 1, c.selected);
        EXPECT_EQ(test::plainFiberSelected(c.regions, c.points), c.selected);
    }
}

// Random walks against random lists of every kind and role, oblique masks
// among them: the fast selection on any number of threads, and from the
// fibers when the set has no vertex arrays, is the plain one.
TEST(RegionSelection, AgreesWithThePlainComputationOnRandomFibers) {
    std::mt19937 rng(20u);
    std::uniform_real_distribution<float> coordinate(-40.0f, 40.0f), step(-4.0f, 4.0f), size(2.0f, 25.0f);
    std::uniform_int_distribution<int> points(0, 40), kind(0, 3), role(0, 2), regionCount(1, 4);
    std::vector<std::vector<Vec3>> lines;
    for (int i = 0; i < 3000; ++i) {
        std::vector<Vec3> line;
        Vec3 p{coordinate(rng), coordinate(rng), coordinate(rng)};
        for (int k = points(rng); k > 0; --k) {
            line.push_back(p);
            p = {p.x + step(rng), p.y + step(rng), p.z + step(rng)};
        }
        lines.push_back(line);
    }
    FiberSet set;
    testing::fillSet(set, lines);
    FiberSet withoutArrays;
    withoutArrays.fibers = set.fibers;

    std::vector<std::array<int, 3>> inside;
    std::bernoulli_distribution in(0.3);
    for (int z = 0; z < 8; ++z)
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 10; ++x)
                if (in(rng)) inside.push_back({x, y, z});
    const Affine affine = {2.5, -1.0, 0.5, -20, 1.0, 2.8, -0.3, -15, -0.4, 0.2, 3.1, -12, 0, 0, 0, 1};
    const Mask randomMask = maskOf({10, 12, 8}, affine, inside);

    for (int list = 0; list < 60; ++list) {
        std::vector<SelectionRegion> regions;
        for (int r = regionCount(rng); r > 0; --r) {
            const RegionRole ro = static_cast<RegionRole>(role(rng));
            const Vec3 c{coordinate(rng) * 0.5f, coordinate(rng) * 0.5f, coordinate(rng) * 0.5f};
            const float s = size(rng);
            switch (kind(rng)) {
            case 0: regions.push_back(sphere(ro, c, s)); break;
            case 1: regions.push_back(box(ro, c, {c.x + s, c.y + size(rng), c.z + size(rng)})); break;
            case 2: regions.push_back(cube(ro, c, s)); break;
            default: regions.push_back(mask(ro, randomMask)); break;
            }
        }
        SCOPED_TRACE("list " + std::to_string(list));
        const std::vector<uint8_t> expected = test::plainRegionSelection(set, regions);
        for (int threads : {1, 2, 3}) EXPECT_EQ(regionSelection(set, regions, threads), expected) << threads;
        EXPECT_EQ(regionSelection(withoutArrays, regions), expected);
    }
}

// A point's nearest voxel found through the mask's inverse affine over the
// whole image, without the box of inside voxels the selection skips by.
bool insideThroughWholeImage(const RegionMask& m, const Vec3& p) {
    const auto v = apply(m.worldToVoxel, p.x, p.y, p.z);
    long index[3];
    for (size_t a = 0; a < 3; ++a) {
        const double nearest = std::floor(v[a] + 0.5);
        if (!(nearest >= 0 && nearest < m.size[a])) return false;
        index[a] = static_cast<long>(nearest);
    }
    return m.inside[static_cast<size_t>(index[0] + m.size[0] * (index[1] + m.size[1] * index[2]))] != 0;
}

// Points on and beside the faces of the index box that holds a mask's
// inside voxels, the box well within the image, an oblique affine: on the
// face itself and a few float steps either side the answer is the one the
// whole image gives; a ten-thousandth of a voxel in or out it is also the
// plain computation's and the expected one.
TEST(RegionSelection, TheBoxOfInsideVoxelsChangesNoAnswerAtItsFaces) {
    // Inside voxels span 2..5, 1..5, 1..4: one on each face, low then high.
    const std::vector<std::array<int, 3>> faceVoxels = {{2, 3, 2}, {5, 3, 2}, {3, 1, 2},
                                                        {3, 5, 2}, {3, 3, 1}, {3, 3, 4}};
    const Mask m = maskOf({8, 7, 6}, kOblique, faceVoxels);
    ASSERT_EQ(m->insideFirst, (std::array<int, 3>{2, 1, 1}));
    ASSERT_EQ(m->insideLast, (std::array<int, 3>{5, 5, 4}));
    const SelectionRegion region = mask(In, m);
    std::vector<Vec3> points;
    int in = 0, out = 0;
    for (size_t f = 0; f < faceVoxels.size(); ++f) {
        const size_t axis = f / 2;
        const double inward = f % 2 == 0 ? 1.0 : -1.0;
        for (const double d : {-1e-4, 0.0, 1e-4}) {
            double v[3] = {double(faceVoxels[f][0]), double(faceVoxels[f][1]), double(faceVoxels[f][2])};
            v[axis] -= inward * (0.5 - d);  // d > 0: on the inside voxel's side of the face
            const Vec3 onFace = worldOf(kOblique, v[0], v[1], v[2]);
            if (d != 0.0) {
                SCOPED_TRACE("face " + std::to_string(f) + ", " + std::to_string(d));
                EXPECT_EQ(pointInRegion(region, onFace), d > 0);
                EXPECT_EQ(test::plainPointInRegion(region, onFace), d > 0);
                points.push_back(onFace);
                continue;
            }
            // The face itself and three float steps either way on each world axis.
            for (int worldAxis = 0; worldAxis < 3; ++worldAxis)
                for (int steps = -3; steps <= 3; ++steps) {
                    Vec3 p = onFace;
                    float& c = worldAxis == 0 ? p.x : worldAxis == 1 ? p.y : p.z;
                    for (int s = 0; s < std::abs(steps); ++s) c = std::nextafter(c, steps < 0 ? -INFINITY : INFINITY);
                    points.push_back(p);
                }
        }
    }
    for (const Vec3& p : points) {
        const bool expected = insideThroughWholeImage(*m, p);
        (expected ? in : out) += 1;
        EXPECT_EQ(pointInRegion(region, p), expected) << p.x << " " << p.y << " " << p.z;
    }
    EXPECT_GT(in, 6) << "the faces' points lie on both sides";
    EXPECT_GT(out, 6);

    // The same points as one-point fibers through the selection of a set.
    std::vector<std::vector<Vec3>> lines;
    for (const Vec3& p : points) lines.push_back({p});
    FiberSet set;
    testing::fillSet(set, lines);
    for (const RegionRole role : {In, Ends}) {
        const std::vector<uint8_t> selected = regionSelection(set, {mask(role, m)});
        for (size_t i = 0; i < points.size(); ++i)
            EXPECT_EQ(selected[i] == 1, insideThroughWholeImage(*m, points[i])) << i;
    }
}

TEST(RegionSelection, PointAndFiberTestsFollowTheKindsRules) {
    // A box and a cube of the same place differ where a segment passes
    // through without a point inside.
    const std::vector<Vec3> through = {{-2, 0, 0}, {2, 0, 0}};
    EXPECT_FALSE(fiberMeetsRegion(box(In, {-1, -1, -1}, {1, 1, 1}), through));
    EXPECT_TRUE(fiberMeetsRegion(cube(In, {0, 0, 0}, 1), through));
    EXPECT_TRUE(pointInRegion(mask(In, kGrid), {3, 2, 2}));
    EXPECT_FALSE(pointInRegion(mask(In, kGrid), {std::numeric_limits<float>::quiet_NaN(), 2, 2}));
    SelectionRegion unread = mask(In, nullptr);
    EXPECT_FALSE(pointInRegion(unread, {2, 2, 2}));
}

TEST(RegionMask, NonZeroNumbersAreInsideAndTheOutlineIsTheirSurface) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> values = {0.0f, -1.0f, 0.5f, nan, std::numeric_limits<float>::infinity(), -0.0f};
    const auto m = makeRegionMask({6, 1, 1}, values, kIdentityAffine);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->inside, (std::vector<uint8_t>{0, 1, 1, 0, 1, 0}));
    EXPECT_EQ(m->insideCount, 3u);

    // A 3 x 3 x 3 block in a 5 x 5 x 5 image: all but its centre border
    // on an outside voxel; the outline lies in world millimetres.
    std::vector<float> block(125, 0.0f);
    for (int z = 1; z <= 3; ++z)
        for (int y = 1; y <= 3; ++y)
            for (int x = 1; x <= 3; ++x) block[static_cast<size_t>(x + 5 * (y + 5 * z))] = 1.0f;
    const auto b = makeRegionMask({5, 5, 5}, block, translatedAffine(2, 100, 0, 0));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->insideCount, 27u);
    EXPECT_EQ(b->insideFirst, (std::array<int, 3>{1, 1, 1}));
    EXPECT_EQ(b->insideLast, (std::array<int, 3>{3, 3, 3}));
    ASSERT_EQ(b->outline.size(), 26u);
    for (const Vec3& p : b->outline) {
        EXPECT_TRUE(p.x >= 102 && p.x <= 106 && p.y >= 2 && p.y <= 6 && p.z >= 2 && p.z <= 6);
        EXPECT_FALSE(p.x == 104 && p.y == 4 && p.z == 4) << "the centre voxel is not on the surface";
    }

    EXPECT_FALSE(makeRegionMask({2, 1, 1}, {1, 1}, Affine{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}))
        << "a singular affine";
    EXPECT_FALSE(makeRegionMask({2, 2, 1}, {1, 1}, kIdentityAffine)) << "values that do not fill the size";
}

// The workspace's list: every change computes the selection again, undo
// brings lists back with their selection, and a new fiber list gets a new
// selection.
TEST(RegionWorkspace, ChangesAndUndoKeepTheSelectionInStep) {
    Workspace ws;
    testing::fillSet(ws.leftSet, {{{0, 0, 0}, {1, 0, 0}}, {{0, 5, 0}, {1, 5, 0}}, {{0, 9, 0}, {1, 9, 0}}});
    followLeftFiberList(ws);
    const auto step = [&](const std::function<void()>& change) {
        const UndoableState before = captureUndoableState(ws);
        change();
        return ws.undoHistory.record("regions", before, ws);
    };

    ASSERT_TRUE(step([&] { addRegion(ws, box(In, {-1, -1, -1}, {2, 6, 1})); }));
    EXPECT_EQ(ws.regionSelectedFibers, (std::vector<int>{0, 1}));
    ASSERT_TRUE(step([&] { addRegion(ws, sphere(Out, {0, 0, 0}, 0.5f)); }));
    EXPECT_EQ(ws.regionSelectedFibers, (std::vector<int>{1}));
    SelectionRegion hidden = ws.selectionRegions[1];
    hidden.shown = false;
    ASSERT_TRUE(step([&] { setRegion(ws, 1, hidden); })) << "hiding a region is a step of its own";
    EXPECT_EQ(ws.regionSelectedFibers, (std::vector<int>{1})) << "a hidden region still selects";
    SelectionRegion ends = ws.selectionRegions[0];
    ends.role = Ends;
    ASSERT_TRUE(step([&] { setRegion(ws, 0, ends); }));
    EXPECT_EQ(ws.selectionRegions[0].role, Ends);

    ASSERT_TRUE(ws.undoHistory.undo(ws));
    EXPECT_EQ(ws.selectionRegions[0].role, In);
    ASSERT_TRUE(ws.undoHistory.undo(ws));
    EXPECT_TRUE(ws.selectionRegions[1].shown);
    ASSERT_TRUE(ws.undoHistory.undo(ws));
    EXPECT_EQ(ws.selectionRegions.size(), 1u);
    EXPECT_EQ(ws.regionSelectedFibers, (std::vector<int>{0, 1}));
    ASSERT_TRUE(ws.undoHistory.redo(ws));
    EXPECT_EQ(ws.regionSelectedFibers, (std::vector<int>{1}));
    EXPECT_FALSE(step([&] { setRegion(ws, 0, ws.selectionRegions[0]); })) << "no change, no step";

    EXPECT_EQ(applyRegionSelection(ws), 1);
    EXPECT_EQ(ws.leftSet.selected, (std::vector<uint8_t>{0, 1, 0}));
    EXPECT_EQ(ws.leftSet.previousSelection, ws.leftSet.selected);

    // A new list of fibers, selected afresh: only its second lies in the box.
    testing::fillSet(ws.leftSet, {{{0, 9, 0}, {1, 9, 0}}, {{0, 5, 0}, {1, 5, 0}}});
    followLeftFiberList(ws);
    EXPECT_EQ(ws.regionSelectedFibers, (std::vector<int>{1}));
    EXPECT_FALSE(ws.undoHistory.canUndo());
}

}  // namespace
}  // namespace vardel
