#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "data/dti_reader.h"
#include "data/scalar_type.h"
#include "data/tractogram.h"
#include "data/tractogram_fibers.h"
#include "support/allocation_failure.h"

namespace vardel {
namespace {

NamedArray floats(const std::string& name, int components, const std::vector<float>& values) {
    NamedArray a{name, ScalarType::Float32, components, {}};
    a.bytes.resize(values.size() * 4);
    std::memcpy(a.bytes.data(), values.data(), a.bytes.size());
    return a;
}

std::vector<float> valuesOf(const NamedArray& a) {
    std::vector<float> out;
    for (size_t r = 0; r < a.rows(); ++r)
        for (int c = 0; c < a.components; ++c) out.push_back(a.value(r, c));
    return out;
}

// Three streamlines of 2, 0 and 3 points, a per-point FA, a per-streamline
// weight and a group of the first and the last.
Tractogram threeStreamlines() {
    Tractogram t;
    t.positions = {0, 0, 0, 1, 0, 0, /* none */ 5, 5, 5, 6, 5, 5, 7, 6, 5};
    t.offsets = {0, 2, 2, 5};
    t.pointData.push_back(floats("FA", 1, {0.1f, NAN, 0.3f, 0.4f, 0.5f}));
    t.streamlineData.push_back(floats("weight", 1, {10, 20, 30}));
    t.groups.push_back({"ends", {0, 2}});
    t.space.voxelOrder = "LAS";
    return t;
}

TEST(HalfFloat, EveryValueConvertsExactly) {
    for (uint32_t h = 0; h <= 0xffff; ++h) {
        const float f = halfToFloat(static_cast<uint16_t>(h));
        const uint32_t exponent = (h >> 10) & 0x1f, mantissa = h & 0x3ff;
        const double sign = (h & 0x8000) ? -1.0 : 1.0;
        if (exponent == 31) {
            if (mantissa == 0)
                EXPECT_EQ(f, static_cast<float>(sign * HUGE_VAL)) << h;
            else
                EXPECT_TRUE(std::isnan(f)) << h;
            continue;
        }
        const double expected = exponent == 0 ? sign * std::ldexp(mantissa, -24)
                                              : sign * std::ldexp(1024.0 + mantissa, static_cast<int>(exponent) - 25);
        EXPECT_EQ(static_cast<double>(f), expected) << h;
        EXPECT_EQ(std::signbit(f), (h & 0x8000) != 0) << h;
    }
}

TEST(Tractogram, ProblemNamesWhatIsInconsistent) {
    const struct {
        const char* name;
        void (*damage)(Tractogram&);
        const char* says;  // empty: no problem
    } kCases[] = {
        {"sound", [](Tractogram&) {}, ""},
        {"offsets missing", [](Tractogram& t) { t.offsets.clear(); }, "offsets are missing"},
        {"first offset not 0", [](Tractogram& t) { t.offsets[0] = 1; }, "does not start at point 0"},
        {"decreasing offsets", [](Tractogram& t) { t.offsets[2] = 1; }, "ends before it starts"},
        {"points missing", [](Tractogram& t) { t.positions.resize(12); }, "describe 5 points but 4"},
        {"NaN coordinate", [](Tractogram& t) { t.positions[7] = std::nanf(""); }, "point 2 has a coordinate"},
        {"infinite coordinate", [](Tractogram& t) { t.positions[0] = INFINITY; }, "not a finite number"},
        {"short point array", [](Tractogram& t) { t.pointData[0].bytes.resize(16); }, "per-point array 'FA'"},
        {"long streamline array", [](Tractogram& t) { t.streamlineData[0].bytes.resize(16); }, "'weight'"},
        {"no components", [](Tractogram& t) { t.pointData[0].components = 0; }, "0 values per row"},
        {"group beyond", [](Tractogram& t) { t.groups[0].members.push_back(3); }, "names streamline 3 of only 3"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Tractogram t = threeStreamlines();
        c.damage(t);
        const auto problem = tractogramProblem(t);
        if (std::string(c.says).empty()) {
            EXPECT_FALSE(problem) << *problem;
        } else {
            ASSERT_TRUE(problem);
            EXPECT_NE(problem->find(c.says), std::string::npos) << *problem;
        }
    }
    // Without positions only the rest is checked.
    Tractogram kept = threeStreamlines();
    kept.positions.clear();
    EXPECT_FALSE(tractogramProblem(kept, false));
}

TEST(Tractogram, SelectedStreamlinesCarryTheirRowsAndRenumberedGroups) {
    const Tractogram t = threeStreamlines();
    const Tractogram s = selectStreamlines(t, {2, 0});
    EXPECT_EQ(s.offsets, (std::vector<uint64_t>{0, 3, 5}));
    EXPECT_EQ(s.positions, (std::vector<float>{5, 5, 5, 6, 5, 5, 7, 6, 5, 0, 0, 0, 1, 0, 0}));
    const std::vector<float> fa = valuesOf(s.pointData[0]);
    EXPECT_EQ(std::vector<float>(fa.begin(), fa.begin() + 4), (std::vector<float>{0.3f, 0.4f, 0.5f, 0.1f}));
    EXPECT_TRUE(std::isnan(fa[4]));
    EXPECT_EQ(valuesOf(s.streamlineData[0]), (std::vector<float>{30, 10}));
    ASSERT_EQ(s.groups.size(), 1u);
    EXPECT_EQ(s.groups[0].members, (std::vector<uint32_t>{1, 0}));
    EXPECT_EQ(s.space.voxelOrder, "LAS");
    EXPECT_FALSE(tractogramProblem(s));

    const Tractogram none = selectStreamlines(t, {1});
    EXPECT_EQ(none.offsets, (std::vector<uint64_t>{0, 0}));
    EXPECT_TRUE(none.groups[0].members.empty());
}

// Fibers made through the fiber's own operations; streamlines without
// points make none, and the kept record follows the fibers.
TEST(TractogramFibers, MakesOneFiberPerStreamlineWithPoints) {
    NoProgress progress;
    TractogramFibers built;
    ASSERT_TRUE(fibersFromTractogram(threeStreamlines(), nullptr, progress, built).ok());
    ASSERT_EQ(built.fibers.size(), 2u);
    EXPECT_EQ(built.emptyStreamlines, 1u);
    const Fiber& second = built.fibers[1];
    ASSERT_EQ(second.pointCount, 3);
    EXPECT_EQ(second.points[2].x, 7.0f);
    EXPECT_EQ(second.points[2].y, 6.0f);
    EXPECT_FLOAT_EQ(second.length, 1.0f + std::sqrt(2.0f));
    EXPECT_EQ(second.profileSize, 20);
    // Default samples, the FA from the per-point array named like "fa".
    EXPECT_EQ(second.samples[0].eigenvalues, FiberSample{}.eigenvalues);
    EXPECT_EQ(second.samples[1].fa, 0.4f);
    EXPECT_FLOAT_EQ(second.meanFA, (0.3f + 0.4f + 0.5f) / 3.0f);
    EXPECT_FLOAT_EQ(second.meanSpherical, 1.0f);
    EXPECT_FLOAT_EQ(second.meanFrameTrace, 3.0f);
    // The record without its points, one streamline per fiber.
    EXPECT_TRUE(built.source.positions.empty());
    EXPECT_EQ(built.source.offsets, (std::vector<uint64_t>{0, 2, 5}));
    EXPECT_EQ(valuesOf(built.source.streamlineData[0]), (std::vector<float>{10, 30}));
    EXPECT_EQ(built.source.groups[0].members, (std::vector<uint32_t>{0, 1}));
    // A value that is not finite (outside a mask) counts as FA 0.
    EXPECT_EQ(built.fibers[0].samples[1].fa, 0.0f);
    EXPECT_FLOAT_EQ(built.fibers[0].meanFA, 0.05f);
    const auto warnings = tractogramFiberWarnings(built, false);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "1 streamline has no points and no fiber was made of it.");
    EXPECT_EQ(warnings[1], "1 point has an FA that is not a finite number; 0 is taken.");
}

// Without tensors or a per-point FA every sample is the default: the
// fibers keep none, yet read as defaults everywhere, and the set's vertex
// array holds the streamlines' points in order.
TEST(TractogramFibers, FibersWithoutTensorsOrFaKeepNoSamples) {
    Tractogram t = threeStreamlines();
    t.pointData.clear();
    NoProgress progress;
    TractogramFibers built;
    ASSERT_TRUE(fibersFromTractogram(std::move(t), nullptr, progress, built).ok());
    for (const Fiber& f : built.fibers) {
        EXPECT_TRUE(f.samples.empty());
        EXPECT_EQ(f.meanFA, 0.0f);
        EXPECT_EQ(f.meanLinear, 0.0f);
        EXPECT_EQ(f.meanPlanar, 0.0f);
        EXPECT_EQ(f.meanSpherical, 1.0f);
        EXPECT_EQ(f.meanFrameTrace, 3.0f);
        EXPECT_EQ(f.sample(1).eigenvalues, FiberSample{}.eigenvalues);
        EXPECT_EQ(f.sample(1).directions, FiberSample{}.directions);
    }
    FiberSet set;
    installTractogramFibers(set, std::move(built), {});
    EXPECT_EQ(set.vertexArray, (std::vector<float>{0, 0, 0, 1, 0, 0, 5, 5, 5, 6, 5, 5, 7, 6, 5}));
    EXPECT_EQ(set.firstVertex, (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(set.boundsMax, (std::array<float, 3>{7, 6, 5}));
    EXPECT_EQ(set.colorArray.size(), 20u);
}

// Running out of memory anywhere while the fibers are installed leaves the
// set that was there as it was: the new one is built beside it.
TEST(TractogramFibers, RunningOutOfMemoryWhileInstallingChangesNothing) {
    NoProgress progress;
    FiberSet before;
    {
        Tractogram one;
        one.positions = {9, 9, 9, 9, 8, 9};
        one.offsets = {0, 2};
        TractogramFibers built;
        ASSERT_TRUE(fibersFromTractogram(std::move(one), nullptr, progress, built).ok());
        installTractogramFibers(before, std::move(built), {});
        before.labels[0] = 3;
        before.classCount = 4;
        before.selected[0] = 1;
    }
    FiberSet set;
    TractogramFibers built;
    bool installed = false;
    const long allocations = test::failEachAllocationInTurn(
        [&] {
            set = before;
            built = {};
            ASSERT_TRUE(fibersFromTractogram(threeStreamlines(), nullptr, progress, built).ok());
        },
        [&] {
            try {
                installTractogramFibers(set, std::move(built), {});
                installed = true;
            } catch (const std::bad_alloc&) {
                installed = false;
            }
        },
        [&](bool failed) {
            EXPECT_EQ(installed, !failed);
            if (!failed) {
                EXPECT_EQ(set.fiberCount(), 2);
                EXPECT_EQ(set.vertexTotal(), 5);
                EXPECT_EQ(set.classCount, 0);
                return;
            }
            EXPECT_EQ(set.fiberCount(), 1);
            EXPECT_EQ(set.vertexArray, before.vertexArray);
            EXPECT_EQ(set.labels, before.labels);
            EXPECT_EQ(set.selected, before.selected);
            EXPECT_EQ(set.classCount, 4);
            EXPECT_EQ(set.lengthHistogram, before.lengthHistogram);
            EXPECT_EQ(set.center, before.center);
            EXPECT_TRUE(set.tractogramSource);
        });
    EXPECT_GT(allocations, 10);
}

// Finite coordinates far apart overflow the length and the extent: the
// streamline is named and nothing is made.
TEST(TractogramFibers, StreamlinesWhoseMeasuresOverflowAreRefused) {
    Tractogram t;
    t.positions = {0, 0, 0, 1, 0, 0, 3e38f, 0, 0, -3e38f, 0, 0};
    t.offsets = {0, 2, 4};
    NoProgress progress;
    TractogramFibers built;
    built.pointCount = 99;
    const Outcome o = fibersFromTractogram(std::move(t), nullptr, progress, built);
    EXPECT_EQ(o.kind, Outcome::Failed);
    EXPECT_NE(o.message.find("streamline 2"), std::string::npos) << o.message;
    EXPECT_EQ(built.pointCount, 99u);
}

// Fibers are made on several threads, in chunks: on more streamlines than
// a chunk holds, every fiber still comes from its own streamline, with its
// curvature, and every non-finite FA is counted once.
TEST(TractogramFibers, EveryFiberOfAManyChunkTractogramComesFromItsOwnStreamline) {
    Tractogram t;
    std::vector<float> fa;
    t.offsets.push_back(0);
    for (int s = 0; s < 20000; ++s) {
        const int points = 2 + s % 5;
        for (int p = 0; p < points; ++p) {
            t.positions.insert(t.positions.end(), {static_cast<float>(s), static_cast<float>(p), 0.5f * static_cast<float>(p * p)});
            fa.push_back(s % 1000 == 0 && p == 0 ? NAN : 0.5f);
        }
        t.offsets.push_back(t.offsets.back() + static_cast<uint64_t>(points));
    }
    const size_t points = t.positions.size() / 3;
    t.pointData.push_back(floats("FA", 1, fa));
    NoProgress progress;
    TractogramFibers built;
    ASSERT_TRUE(fibersFromTractogram(std::move(t), nullptr, progress, built).ok());
    ASSERT_EQ(built.fibers.size(), 20000u);
    EXPECT_EQ(built.pointCount, points);
    EXPECT_EQ(built.faNotFinite, 20u);
    for (int s = 0; s < 20000; ++s) {
        const Fiber& f = built.fibers[static_cast<size_t>(s)];
        ASSERT_EQ(f.pointCount, 2 + s % 5) << s;
        ASSERT_EQ(f.points.back().x, static_cast<float>(s)) << s;
        ASSERT_EQ(f.points.back().y, static_cast<float>(f.pointCount - 1)) << s;
        ASSERT_EQ(f.profileSize, 20) << s;
    }
}

TEST(TractogramFibers, CancelledMakingLeavesTheResultUntouched) {
    class Cancel final : public Progress {
    public:
        bool update(double) override { return false; }
    } cancel;
    TractogramFibers built;
    built.pointCount = 99;
    EXPECT_EQ(fibersFromTractogram(threeStreamlines(), nullptr, cancel, built).kind, Outcome::Cancelled);
    EXPECT_EQ(built.pointCount, 99u);
    EXPECT_TRUE(built.fibers.empty());
}

// Written back, fibers carry their file's arrays while they are still its
// streamlines; other fibers go out plain, in the default space.
TEST(TractogramFibers, WrittenFibersCarryTheirSourceOnlyWhileItStillFits) {
    FiberSet set;
    NoProgress progress;
    TractogramFibers built;
    ASSERT_TRUE(fibersFromTractogram(threeStreamlines(), nullptr, progress, built).ok());
    set.classCount = 4;
    installTractogramFibers(set, std::move(built), {});
    EXPECT_EQ(set.classCount, 0);
    EXPECT_EQ(set.fiberCount(), 2);
    EXPECT_EQ(set.vertexTotal(), 5);
    ASSERT_TRUE(set.tractogramSource);

    const Tractogram out = tractogramFromFibers(set, {1});
    EXPECT_EQ(out.offsets, (std::vector<uint64_t>{0, 3}));
    EXPECT_EQ(out.positions, (std::vector<float>{5, 5, 5, 6, 5, 5, 7, 6, 5}));
    EXPECT_EQ(valuesOf(out.pointData[0]), (std::vector<float>{0.3f, 0.4f, 0.5f}));
    EXPECT_EQ(valuesOf(out.streamlineData[0]), (std::vector<float>{30}));
    EXPECT_EQ(out.space.voxelOrder, "LAS");
    EXPECT_FALSE(tractogramProblem(out));

    const auto plain = [](const Tractogram& t) {
        return t.pointData.empty() && t.streamlineData.empty() && t.groups.empty() && t.space.voxelOrder.empty();
    };
    FiberSet abstracted = set;
    abstracted.abstractShown = 1;
    EXPECT_TRUE(plain(tractogramFromFibers(abstracted, {0})));
    FiberSet changed = set;
    changed.fibers[0].setPoints({{0, 0, 0}});
    const Tractogram changedOut = tractogramFromFibers(changed, {0, 1});
    EXPECT_TRUE(plain(changedOut));
    EXPECT_EQ(changedOut.offsets, (std::vector<uint64_t>{0, 1, 4}));

    // Fibers from a DTI file drop the record.
    const std::string path = std::string(VARDEL_FIXTURES) + "/five_fibers.data";
    ASSERT_TRUE(loadDtiFile(set, path).ok());
    EXPECT_FALSE(set.tractogramSource);
}

}  // namespace
}  // namespace vardel
