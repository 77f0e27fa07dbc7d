#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "atlas/alignment.h"
#include "atlas/powell.h"
#include "atlas/streamline_registration.h"
#include "atlas_test_support.h"
#include "common/progress.h"

namespace vardel {
namespace {

using test::affineAbout;
using test::centreOfPoints;
using test::phantomSet;

double meanPointError(const FiberSet& a, const FiberSet& b) {
    double sum = 0.0;
    size_t n = 0;
    for (size_t i = 0; i < a.fibers.size(); ++i)
        for (size_t k = 0; k < a.fibers[i].points.size(); ++k) {
            const Vec3& p = a.fibers[i].points[k];
            const Vec3& q = b.fibers[i].points[k];
            sum += std::sqrt(double(p.x - q.x) * (p.x - q.x) + double(p.y - q.y) * (p.y - q.y) +
                             double(p.z - q.z) * (p.z - q.z));
            ++n;
        }
    return sum / static_cast<double>(n);
}

double largestPointError(const FiberSet& a, const FiberSet& b) {
    double worst = 0.0;
    for (size_t i = 0; i < a.fibers.size(); ++i)
        for (size_t k = 0; k < a.fibers[i].points.size(); ++k) {
            const Vec3& p = a.fibers[i].points[k];
            const Vec3& q = b.fibers[i].points[k];
            worst = std::max(worst, std::sqrt(double(p.x - q.x) * (p.x - q.x) + double(p.y - q.y) * (p.y - q.y) +
                                              double(p.z - q.z) * (p.z - q.z)));
        }
    return worst;
}

TEST(Powell, FindsTheMinimumOfACurvedValley) {
    // Rosenbrock's valley, scaled: the minimum is at (1, 1).
    auto f = [](const std::vector<double>& x) {
        return 100.0 * (x[1] - x[0] * x[0]) * (x[1] - x[0] * x[0]) + (1.0 - x[0]) * (1.0 - x[0]);
    };
    PowellOptions options;
    options.ftol = 1e-12;
    options.xtol = 1e-6;
    options.maxIterations = 200;
    const PowellResult r = minimisePowell(f, {-1.2, 1.0}, options, [] { return true; });
    EXPECT_NEAR(r.x[0], 1.0, 1e-3);
    EXPECT_NEAR(r.x[1], 1.0, 2e-3);
    EXPECT_FALSE(r.stopped);
}

TEST(Powell, StopsWhenAskedAndKeepsTheBestPointSeen) {
    int calls = 0;
    auto f = [&](const std::vector<double>& x) {
        ++calls;
        return (x[0] - 3.0) * (x[0] - 3.0);
    };
    const PowellResult r = minimisePowell(f, {0.0}, {}, [&] { return calls < 4; });
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.evaluations, 4);
    EXPECT_LE(r.value, 9.0);
    EXPECT_DOUBLE_EQ(r.value, f(r.x));
}

TEST(StreamlineRegistration, ResampledFiberKeepsItsEndsAndEvenSpacing) {
    const std::vector<Vec3> line{{0, 0, 0}, {1, 0, 0}, {4, 0, 0}};
    const std::vector<Vec3> r = resampleFiber(line, 5);
    ASSERT_EQ(r.size(), 5u);
    for (int k = 0; k < 5; ++k) EXPECT_FLOAT_EQ(r[static_cast<size_t>(k)].x, static_cast<float>(k));
    EXPECT_EQ(resampleFiber({{2, 3, 4}}, 3).size(), 3u);
    EXPECT_FLOAT_EQ(resampleFiber({{2, 3, 4}}, 3)[2].y, 3.0f);
    EXPECT_TRUE(resampleFiber({}, 3).empty());
}

TEST(StreamlineRegistration, FiberDistanceIgnoresPointOrderAndMeasuresAShift) {
    const FiberSet a = test::setOf({test::lineFiber({{0, 0, 0}, {10, 0, 0}}), test::lineFiber({{0, 5, 0}, {10, 5, 0}})});
    FiberSet reversed = test::setOf({test::lineFiber({{10, 0, 0}, {0, 0, 0}}), test::lineFiber({{10, 5, 0}, {0, 5, 0}})});
    EXPECT_DOUBLE_EQ(meanClosestFiberDistance(a.fibers, reversed.fibers, 20), 0.0);
    FiberSet lifted = reversed;
    applyAffine(lifted, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 2});
    EXPECT_NEAR(meanClosestFiberDistance(a.fibers, lifted.fibers, 20), 2.0, 1e-6);
}

// The phantom moved by a known affine (rotations of a few degrees, scales
// of a few percent, small shears, a shift of several millimetres) is moved
// back: every point of every fiber ends within 0.25 mm of where it was, and
// the points within 0.1 mm on average, on a set about 80 mm across. The cost does not reach 0: resampling by arc
// length does not commute with an anisotropic map, so even the exact
// inverse leaves corresponding resampled points a little apart. The grid
// phantom (nine alike bundles 10 mm apart, stored in turn) is the hard
// case: a sample that took every third of its 900 fibers would see only
// three of the bundles and align them onto the wrong ones.
TEST(StreamlineRegistration, RecoversAKnownAffine) {
    const FiberSet original = phantomSet(900, 7, 30, PhantomLayout::Grid);
    FiberSet moved = original;
    applyAffine(moved, affineAbout(centreOfPoints(original), {4.0, -3.0, 5.0}, {1.06, 0.95, 1.03},
                                   {0.02, 0.0, -0.01}, {6.0, -4.0, 3.0}));
    NoProgress progress;
    const RegistrationResult r = autoAlignAtlas(original, moved, progress);
    ASSERT_TRUE(r.outcome.ok()) << r.outcome.message;
    EXPECT_GT(r.initialDistance, 3.0);
    EXPECT_LT(r.finalDistance, 0.2);
    EXPECT_LT(largestPointError(original, moved), 0.25);
    EXPECT_LT(meanPointError(original, moved), 0.1);
    // The centre and scale of the view stay; the bounds follow the points.
    EXPECT_EQ(moved.center, original.center);
    EXPECT_EQ(moved.scale, original.scale);
}

TEST(StreamlineRegistration, SameResultOnOneThreadAndOnMany) {
    const FiberSet fixed = phantomSet(200, 3);
    FiberSet moving = phantomSet(200, 4);
    applyAffine(moving, affineAbout(centreOfPoints(moving), {0.0, 0.0, 6.0}, {1.05, 1.05, 1.05}, {0, 0, 0},
                                    {5.0, 2.0, 0.0}));
    NoProgress progress;
    RegistrationOptions one;
    one.threads = 1;
    RegistrationOptions many;
    many.threads = 4;
    const RegistrationResult a = registerStreamlines(fixed.fibers, moving.fibers, progress, one);
    const RegistrationResult b = registerStreamlines(fixed.fibers, moving.fibers, progress, many);
    ASSERT_TRUE(a.outcome.ok());
    EXPECT_EQ(a.map, b.map);
    EXPECT_EQ(a.finalDistance, b.finalDistance);
    EXPECT_EQ(a.evaluations, b.evaluations);
    EXPECT_LT(a.finalDistance, a.initialDistance);
}

class CancelAfter final : public Progress {
public:
    explicit CancelAfter(int calls) : left_(calls) {}
    bool update(double) override { return left_-- > 0; }

private:
    int left_;
};

TEST(StreamlineRegistration, CancelAndRefusalsLeaveTheAtlasAsItWas) {
    const FiberSet fixed = phantomSet(100, 5);
    FiberSet moving = phantomSet(100, 6);
    const FiberSet before = moving;
    for (int calls : {0, 1, 3}) {
        SCOPED_TRACE(calls);
        CancelAfter cancel(calls);
        const RegistrationResult r = autoAlignAtlas(fixed, moving, cancel);
        EXPECT_EQ(r.outcome.kind, Outcome::Cancelled);
        EXPECT_EQ(largestPointError(before, moving), 0.0);
    }
    NoProgress progress;
    FiberSet empty;
    EXPECT_EQ(autoAlignAtlas(fixed, empty, progress).outcome.message, "Please load the right data set!");
    EXPECT_EQ(autoAlignAtlas(empty, moving, progress).outcome.message, "Please load the left data set!");
    EXPECT_EQ(largestPointError(before, moving), 0.0);
}

// Sets that already lie on each other are not pushed apart.
TEST(StreamlineRegistration, AlignedSetsStayWhereTheyAre) {
    const FiberSet fixed = phantomSet(150, 8);
    FiberSet same = fixed;
    NoProgress progress;
    const RegistrationResult r = autoAlignAtlas(fixed, same, progress);
    ASSERT_TRUE(r.outcome.ok());
    EXPECT_EQ(r.initialDistance, 0.0);
    EXPECT_LT(largestPointError(fixed, same), 0.05);
}

// A rotation of 30 degrees, or a mirror, between atlas and target traps the
// single start in a local minimum (alike bundles pulled halfway onto their
// neighbours; the fixture shows it: the single start ends millimetres off);
// the start that undoes the move wins and the map is found.
TEST(StreamlineRegistration, MultiStartFindsWhatTheSingleStartMisses) {
    const struct Case {
        const char* name;
        PhantomLayout layout;
        double degrees[3];
        double scales[3];
        int start;  // the initial map expected to win: the inverse of the move
    } cases[] = {
        {"-30 degrees about z", PhantomLayout::Grid, {0, 0, -30}, {1, 1, 1}, 6},
        {"30 degrees about x", PhantomLayout::Grid, {30, 0, 0}, {1, 1, 1}, 1},
        {"left-right mirror", PhantomLayout::Shapes, {0, 0, 0}, {-1, 1, 1}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FiberSet original = phantomSet(450, 7, 30, c.layout);
        FiberSet moved = original;
        applyAffine(moved, affineAbout(centreOfPoints(original), c.degrees, c.scales, {0, 0, 0}, {3.0, -2.0, 1.0}));
        NoProgress progress;
        RegistrationOptions single;
        single.multiStart = false;
        FiberSet stuck = moved;
        const RegistrationResult one = autoAlignAtlas(original, stuck, progress, single);
        const RegistrationResult best = autoAlignAtlas(original, moved, progress);
        ASSERT_TRUE(one.outcome.ok());
        ASSERT_TRUE(best.outcome.ok());
        EXPECT_EQ(one.start, 0);
        EXPECT_GT(meanPointError(original, stuck), 2.0);
        EXPECT_EQ(best.start, c.start);
        EXPECT_LT(best.finalDistance, 0.2);
        EXPECT_LT(meanPointError(original, moved), 0.1);
    }
}

// The spread of a set's bundles is the mean MDF of two fibers of one class,
// pairs of every class counted alike; unlabelled fibers and lone members
// add nothing.
TEST(StreamlineRegistration, ClassSpreadIsTheMeanDistanceWithinClasses) {
    FiberSet set = test::setOf({test::lineFiber({{0, 0, 0}, {10, 0, 0}}), test::lineFiber({{10, 2, 0}, {0, 2, 0}}),
                                test::lineFiber({{0, 10, 0}, {10, 10, 0}}), test::lineFiber({{0, 16, 0}, {10, 16, 0}}),
                                test::lineFiber({{0, 90, 0}, {10, 90, 0}}), test::lineFiber({{0, 50, 0}, {10, 50, 0}})});
    set.labels = {0, 0, 1, 1, -1, 2};
    set.classCount = 3;
    EXPECT_NEAR(classSpread(set), (2.0 + 6.0) / 2.0, 1e-5);
    set.labels = {-1, -1, -1, -1, -1, 2};
    EXPECT_EQ(classSpread(set), 0.0);
}

// Auto Align warns when even its best map leaves the sets several times
// the atlas's own bundle spread apart (other data than the atlas's), and
// not after a good alignment or for an atlas without classes.
TEST(StreamlineRegistration, DoubtfulAlignmentIsWarned) {
    const FiberSet target = phantomSet(300, 11, 30, PhantomLayout::Shapes);
    FiberSet atlas = phantomSet(150, 12, 30, PhantomLayout::Shapes);
    for (size_t i = 0; i < atlas.labels.size(); ++i) atlas.labels[i] = static_cast<int32_t>(i % 5);
    atlas.classCount = 5;
    NoProgress progress;
    RegistrationOptions light;  // smaller samples: the test is about the verdict
    light.coarseFibers = 80;
    light.fineFibers = 120;
    FiberSet good = atlas;
    const RegistrationResult fits = autoAlignAtlas(target, good, progress, light);
    ASSERT_TRUE(fits.outcome.ok());
    EXPECT_GT(fits.bundleSpread, 0.0);
    EXPECT_FALSE(fits.doubtful) << fits.finalDistance << " vs spread " << fits.bundleSpread;
    EXPECT_FALSE(alignmentWarning(fits).has_value());

    // Other data: the grid's straight bundles side by side.
    const FiberSet other = phantomSet(300, 13, 30, PhantomLayout::Grid);
    FiberSet wrong = atlas;
    const RegistrationResult off = autoAlignAtlas(other, wrong, progress, light);
    ASSERT_TRUE(off.outcome.ok());
    EXPECT_TRUE(off.doubtful) << off.finalDistance << " vs spread " << off.bundleSpread;
    EXPECT_GT(off.finalDistance, kDoubtfulAlignmentFactor * off.bundleSpread);
    const auto warning = alignmentWarning(off);
    ASSERT_TRUE(warning.has_value());
    EXPECT_NE(warning->find("wrong side"), std::string::npos);

    FiberSet unlabelled = phantomSet(150, 12, 30, PhantomLayout::Shapes);
    const RegistrationResult none = autoAlignAtlas(other, unlabelled, progress, light);
    EXPECT_EQ(none.bundleSpread, 0.0);
    EXPECT_FALSE(none.doubtful);
}

}  // namespace
}  // namespace vardel
