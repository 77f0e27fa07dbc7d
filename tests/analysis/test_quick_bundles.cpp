// The reduction: resampling, MDF, QuickBundles with its grid and its tree,
// against hand-made groupings, a plain transcription of the algorithm and
// DIPY.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/quick_bundles.h"
#include "analysis/streamline_resampling.h"
#include "analysis/streamline_fixtures.h"
#include "common/progress.h"
#include "data/fiber_set.h"
#include "io/io_test_support.h"

namespace vardel {
namespace {

using test::resampledOf;
using test::smallPhantom;
using test::straightLine;
using test::tractogramOf;

// Each case resamples one line to k points spaced evenly along its arc length. The bent line is 6
// long, so k = 3 puts points at arc 0, 3 and 6, which is the corner and not the chord's midpoint.
// The uneven line's repeated point adds no length, so its middle point lands at 3.5 of 7. An empty
// line yields k NaN points.
TEST(Resampling, PlacesPointsAtEqualArcLengths) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        std::vector<Vec3> line;
        int k;
        std::vector<float> expected;
    } cases[] = {
        {"straight, more points", {{0, 0, 0}, {4, 0, 0}}, 5, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0}},
        {"bent: steps follow the arc, not the chord",
         {{0, 0, 0}, {3, 0, 0}, {3, 3, 0}},
         3,
         {0, 0, 0, 3, 0, 0, 3, 3, 0}},
        {"uneven segments", {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {7, 0, 0}}, 3, {0, 0, 0, 3.5f, 0, 0, 7, 0, 0}},
        {"fewer points", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}, 2, {0, 0, 0, 4, 0, 0}},
        {"one point repeats", {{1, 2, 3}}, 3, {1, 2, 3, 1, 2, 3, 1, 2, 3}},
        {"coincident points", {{1, 2, 3}, {1, 2, 3}}, 2, {1, 2, 3, 1, 2, 3}},
        {"no points", {}, 2, {nan, nan, nan, nan, nan, nan}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // resampledOf resamples a one-line tractogram; xyz is flat, three floats per point.
        const ResampledStreamlines r = resampledOf(tractogramOf({c.line}), c.k);
        ASSERT_EQ(r.count(), 1u);
        // Only the line without points is flagged empty; a single point or two coincident points
        // still count as having points.
        EXPECT_EQ(r.empty[0], c.line.empty() ? 1 : 0);
        ASSERT_EQ(r.xyz.size(), c.expected.size());
        for (size_t v = 0; v < c.expected.size(); ++v) {
            // NaN never compares equal, so expected NaNs are matched with isnan.
            if (std::isnan(c.expected[v])) {
                EXPECT_TRUE(std::isnan(r.xyz[v])) << v;
            } else {
                EXPECT_NEAR(r.xyz[v], c.expected[v], 1e-6f) << v;
            }
        }
    }
}

TEST(Mdf, IsTheMeanPointDistanceInTheBetterOrientation) {
    const ResampledStreamlines r = resampledOf(
        tractogramOf({straightLine({0, 0, 0}, 10, 4), straightLine({0, 2, 0}, 10, 4, true),
                      straightLine({0, 0, 0}, 10, 4, true)}),
        4);
    EXPECT_FLOAT_EQ(mdfDistance(r.streamline(0), r.streamline(1), 4), 2.0f);
    // Swapping the arguments gives the same value.
    EXPECT_FLOAT_EQ(mdfDistance(r.streamline(1), r.streamline(0), 4), 2.0f);
    // An exact 0 shows the flipped pairing is taken; the direct pairing would give distances 10,
    // 10/3, 10/3 and 10, a mean of 20/3.
    EXPECT_EQ(mdfDistance(r.streamline(0), r.streamline(2), 4), 0.0f);
}

// The groups as sorted member lists, groups in id order.
std::vector<std::vector<int32_t>> membersOf(const StreamlineGroups& g) {
    // Copies each group's member span into a vector, so that whole groupings compare with one
    // EXPECT_EQ.
    std::vector<std::vector<int32_t>> out;
    for (int k = 0; k < g.groupCount(); ++k) out.emplace_back(g.membersOf(k).begin(), g.membersOf(k).end());
    return out;
}

// Runs quickBundles with the finest threshold, the coarser levels and a thread count, and fails
// the test on any outcome that is not ok.
StreamlineGroups grouped(const ResampledStreamlines& r, float threshold, std::vector<float> coarser = {},
                         int threads = 0) {
    QuickBundlesOptions o;
    o.threshold = threshold;
    o.coarserThresholds = std::move(coarser);
    o.threads = threads;
    StreamlineGroups g;
    NoProgress progress;
    const Outcome done = quickBundles(r, o, progress, g);
    EXPECT_TRUE(done.ok()) << done.message;
    return g;
}

// Three bundles of parallel lines 30 mm apart, interleaved, some reversed;
// a line without points in between.
TEST(QuickBundles, GroupsHandMadeBundlesWithTheirReversedMembers) {
    const std::vector<std::vector<Vec3>> lines = {
        straightLine({0, 0, 0}, 40, 9),          // 0: bundle A
        straightLine({0, 30, 0}, 40, 7),         // 1: bundle B
        straightLine({0, 1, 0}, 40, 11, true),   // 2: A, reversed
        {},                                      // 3: no points
        straightLine({0, 0, 30}, 40, 5),         // 4: bundle C
        straightLine({0, 31, 0}, 40, 8, true),   // 5: B, reversed
        straightLine({0, -1, 0}, 40, 9),         // 6: A
        straightLine({0, 0, 31}, 40, 6, true),   // 7: C, reversed
    };
    // Resampled to 12 points, the lines within a bundle lie 1 or 2 mm apart and the bundles lie 30
    // mm apart, so a 5 mm threshold separates exactly the three bundles.
    const ResampledStreamlines r = resampledOf(tractogramOf(lines), 12);
    const StreamlineGroups g = grouped(r, 5.0f);
    EXPECT_EQ(membersOf(g), (std::vector<std::vector<int32_t>>{{0, 2, 6}, {1, 5}, {4, 7}}));
    EXPECT_EQ(g.groupOf, (std::vector<int32_t>{0, 1, 0, -1, 2, 1, 0, 2}));
    // A's centroid is the line y = 0 (offsets 0, +1, -1): member 0 is on it.
    EXPECT_EQ(g.representatives, (std::vector<int32_t>{0, 1, 4}));
    // Centroids are flat, three floats per point, so 3p + 1 is the y of point p; the offsets 0, +1
    // and -1 average to 0.
    for (int p = 0; p < 12; ++p) EXPECT_NEAR(g.centroid(0)[3 * p + 1], 0.0f, 1e-6f);
    // B's two members are equally near its centroid: the lower index stands.
    // Every line of C is as long as those of A: the centroid runs along x.
    EXPECT_NEAR(std::fabs(g.centroid(2)[3 * 11] - g.centroid(2)[0]), 40.0f, 1e-4f);
}

TEST(QuickBundles, ThresholdDecidesWhetherNeighboursJoin) {
    const ResampledStreamlines r =
        resampledOf(tractogramOf({straightLine({0, 0, 0}, 40, 5), straightLine({0, 4, 0}, 40, 5)}), 12);
    // A threshold above 4 joins them, and one below keeps them apart.
    EXPECT_EQ(grouped(r, 4.5f).groupCount(), 1);
    EXPECT_EQ(grouped(r, 3.5f).groupCount(), 2);
}

// QuickBundles as DIPY describes it, every group compared with every
// streamline in full: the grid and the early exits must change nothing,
// to the bit. A tree compares the children of the group chosen one level up.
struct PlainResult {
    // Finest-level group id per streamline, -1 for an empty one.
    std::vector<int32_t> groupOf;
    // Finest-level centroids, 3k floats per group.
    std::vector<float> centroids;
};

// Takes one streamline at a time, in index order, through the levels from coarsest to finest. At
// each level it chooses a group, updates that group's centroid and hands the group down as the
// parent for the next level.
PlainResult plainQuickBundles(const ResampledStreamlines& r, const std::vector<float>& thresholds) {
    const int k = r.pointsPerStreamline;
    // Groups of one level: flat centroids, member counts and the id of each group's parent one
    // level up (-1 at the top).
    struct Level {
        std::vector<float> centroids;
        std::vector<int> sizes, parents;
    };
    std::vector<Level> levels(thresholds.size());
    PlainResult out;
    out.groupOf.assign(r.count(), -1);
    // Sum, not mean, of the point distances between centroid c and streamline s, pairing point p
    // with p or, when flipped, with k - 1 - p. The parentheses fix the order of the float
    // additions, which matters because results are compared bit for bit.
    auto sum = [k](const float* c, const float* s, bool flip) {
        float total = 0.0f;
        for (int p = 0; p < k; ++p) {
            const float* q = s + 3 * (flip ? k - 1 - p : p);
            const float dx = c[3 * p] - q[0], dy = c[3 * p + 1] - q[1], dz = c[3 * p + 2] - q[2];
            total += std::sqrt((dx * dx + dy * dy) + dz * dz);
        }
        return total;
    };
    for (size_t i = 0; i < r.count(); ++i) {
        if (r.empty[i]) continue;
        const float* s = r.streamline(i);
        int parent = -1;
        for (size_t l = 0; l < levels.size(); ++l) {
            Level& level = levels[l];
            // The direct and flipped minima are tracked separately and may come from different
            // groups.
            float bestDirect = INFINITY, bestFlip = INFINITY;
            int direct = -1, flipped = -1;
            for (size_t g = 0; g < level.sizes.size(); ++g) {
                // Only the children of the group chosen one level up compete; at the top level
                // parent is -1, which every top-level group has as its parent.
                if (level.parents[g] != parent) continue;
                const float* c = level.centroids.data() + g * 3 * k;
                const float d = sum(c, s, false), f = sum(c, s, true);
                if (d < bestDirect) bestDirect = d, direct = static_cast<int>(g);
                if (f < bestFlip) bestFlip = f, flipped = static_cast<int>(g);
            }
            // Flipping wins only when it is strictly smaller, so a tie keeps the direct pairing.
            const bool flip = bestFlip < bestDirect;
            int chosen = flip ? flipped : direct;
            const float best = flip ? bestFlip : bestDirect;
            // A new group starts from the streamline as it runs (DIPY's may
            // start reversed, which mirrors its centroid and nothing else).
            bool created = false;
            // Comparing the sum with threshold * k equals comparing the mean with the threshold.
            // The negated form also opens a group when no group competed and best stayed INFINITY,
            // as for the first streamline at each level.
            if (!(best < thresholds[l] * static_cast<float>(k))) {
                chosen = static_cast<int>(level.sizes.size());
                level.sizes.push_back(0);
                level.parents.push_back(parent);
                // A new centroid starts as zeros, which the update below, with n = 0, replaces
                // with the streamline itself.
                level.centroids.resize(level.centroids.size() + 3 * static_cast<size_t>(k), 0.0f);
                created = true;
            }
            const bool reverse = flip && !created;
            float* c = level.centroids.data() + static_cast<size_t>(chosen) * 3 * k;
            // Running mean: with n members the centroid becomes (c * n + s) / (n + 1); a centroid
            // x of 2 over one member and a new x of 4 give (2 + 4) / 2 = 3.
            const float n = static_cast<float>(level.sizes[chosen]), n1 = n + 1.0f;
            for (int p = 0; p < k; ++p)
                for (int a = 0; a < 3; ++a)
                    c[3 * p + a] = (c[3 * p + a] * n + s[3 * (reverse ? k - 1 - p : p) + a]) / n1;
            ++level.sizes[chosen];
            // chosen indexes all groups of this level, not only the parent's children, so it is
            // the value the next level matches in parents.
            parent = chosen;
        }
        // The finest level's id is the streamline's group; empty streamlines keep -1.
        out.groupOf[i] = parent;
    }
    out.centroids = levels.back().centroids;
    return out;
}

TEST(QuickBundles, GivesThePlainAlgorithmsGroupsToTheBit) {
    const WholeBrainPhantom phantom = smallPhantom(2500, 7);
    const ResampledStreamlines r = resampledOf(phantom.tractogram, 12);
    const struct {
        const char* name;
        std::vector<float> thresholds;  // coarsest first
    } cases[] = {
        {"2 mm", {2.0f}}, {"6 mm", {6.0f}}, {"15 mm", {15.0f}}, {"40 mm", {40.0f}},
        {"tree 30, 15, 6 mm", {30.0f, 15.0f, 6.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The last threshold is the finest and is passed as the threshold; the ones before it
        // become the coarser levels.
        const std::vector<float> coarser(c.thresholds.begin(), c.thresholds.end() - 1);
        const StreamlineGroups g = grouped(r, c.thresholds.back(), coarser);
        const PlainResult plain = plainQuickBundles(r, c.thresholds);
        EXPECT_EQ(g.groupOf, plain.groupOf);
        ASSERT_EQ(g.centroids.size(), plain.centroids.size());
        // Vector == on floats requires every centroid value to be identical, to the bit.
        EXPECT_TRUE(g.centroids == plain.centroids);
        // The bounds show the grouping is neither a single group nor one group per streamline.
        EXPECT_GT(g.groupCount(), 1);
        EXPECT_LT(g.groupCount(), 2500);
    }
}

// Every streamline with points in exactly one group, the flat member lists
// consistent with groupOf, and each representative a member no farther
// from its centroid than any other member.
TEST(QuickBundles, GroupsPartitionTheStreamlinesAroundTheirRepresentatives) {
    const WholeBrainPhantom phantom = smallPhantom(3000, 11);
    const ResampledStreamlines r = resampledOf(phantom.tractogram, 12);
    for (const std::vector<float>& thresholds : {std::vector<float>{8.0f}, std::vector<float>{25.0f, 8.0f}}) {
        const std::vector<float> coarser(thresholds.begin(), thresholds.end() - 1);
        const StreamlineGroups g = grouped(r, thresholds.back(), coarser);
        // memberOffsets holds one entry more than there are groups, and the 36 centroid floats per
        // group are 12 points times 3 coordinates.
        ASSERT_EQ(g.memberOffsets.size(), static_cast<size_t>(g.groupCount()) + 1);
        ASSERT_EQ(g.centroids.size(), static_cast<size_t>(g.groupCount()) * 36);
        // Counts how often each streamline appears across all member lists.
        std::vector<int> seen(r.count(), 0);
        for (int k = 0; k < g.groupCount(); ++k) {
            const auto members = g.membersOf(k);
            ASSERT_FALSE(members.empty());
            float nearest = INFINITY;
            for (size_t m = 0; m < members.size(); ++m) {
                if (m > 0) {
                    EXPECT_LT(members[m - 1], members[m]);
                }
                ++seen[static_cast<size_t>(members[m])];
                EXPECT_EQ(g.groupOf[static_cast<size_t>(members[m])], k);
                // Tracks the smallest MDF from the centroid to any member.
                nearest = std::min(nearest, mdfDistance(g.centroid(k), r.streamline(static_cast<size_t>(members[m])), 12));
            }
            const int32_t rep = g.representatives[static_cast<size_t>(k)];
            EXPECT_EQ(g.groupOf[static_cast<size_t>(rep)], k);
            // The representative's MDF must equal that minimum exactly, so it is a nearest member.
            EXPECT_EQ(mdfDistance(g.centroid(k), r.streamline(static_cast<size_t>(rep)), 12), nearest);
        }
        // Each streamline must appear in exactly one group.
        for (size_t i = 0; i < r.count(); ++i) EXPECT_EQ(seen[i], 1) << i;
        // Groups are numbered in the order of their first members.
        for (int k = 1; k < g.groupCount(); ++k) EXPECT_LT(g.membersOf(k - 1)[0], g.membersOf(k)[0]);
    }
}

TEST(QuickBundles, ResultDoesNotDependOnTheThreadCount) {
    const WholeBrainPhantom phantom = smallPhantom(6000, 5);
    const ResampledStreamlines one = resampledOf(phantom.tractogram, 12);
    // A one-thread run is the reference.
    const StreamlineGroups reference = grouped(one, 7.0f, {20.0f}, 1);
    for (const int threads : {2, 3, 8}) {
        SCOPED_TRACE(threads);
        ResampledStreamlines r;
        NoProgress progress;
        // Resampling is rerun with the same thread count and must give identical floats before the
        // grouping is compared.
        ASSERT_TRUE(resampleStreamlines(streamlinePointsOf(phantom.tractogram), 12, r, progress, threads));
        EXPECT_TRUE(r.xyz == one.xyz);
        const StreamlineGroups g = grouped(r, 7.0f, {20.0f}, threads);
        EXPECT_EQ(g.groupOf, reference.groupOf);
        EXPECT_EQ(g.members, reference.members);
        EXPECT_EQ(g.representatives, reference.representatives);
        EXPECT_TRUE(g.centroids == reference.centroids);
    }
}

TEST(QuickBundles, RefusesBadThresholdsAndLeavesTheResultOnCancel) {
    const ResampledStreamlines r = resampledOf(smallPhantom(5000, 3).tractogram, 12);
    StreamlineGroups kept = grouped(r, 5.0f);
    const std::vector<int32_t> before = kept.groupOf;
    NoProgress progress;
    // The finest threshold must be a positive number, and the coarser thresholds, coarsest first,
    // must be finite and each above the next. So 5 over 5 fails, 10 then 20 rises, and infinity is
    // refused.
    const struct {
        const char* name;
        float threshold;
        std::vector<float> coarser;
    } refused[] = {
        {"zero", 0.0f, {}},
        {"negative", -1.0f, {}},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), {}},
        {"coarser not above", 5.0f, {5.0f}},
        {"coarser rising", 5.0f, {10.0f, 20.0f}},
        {"coarser infinite", 5.0f, {std::numeric_limits<float>::infinity(), 10.0f}},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        QuickBundlesOptions o;
        o.threshold = c.threshold;
        o.coarserThresholds = c.coarser;
        const Outcome outcome = quickBundles(r, o, progress, kept);
        EXPECT_EQ(outcome.kind, Outcome::Failed);
        EXPECT_FALSE(outcome.message.empty());
        // A refused call leaves the earlier result untouched.
        EXPECT_EQ(kept.groupOf, before);
    }
    // With a progress that cancels partway, the run reports Cancelled and again leaves kept as it
    // was.
    test::CancelAt cancel(2);
    QuickBundlesOptions o;
    o.threshold = 9.0f;
    EXPECT_EQ(quickBundles(r, o, cancel, kept).kind, Outcome::Cancelled);
    EXPECT_EQ(kept.groupOf, before);
}

// The set's fibers are read through its flat vertex array.
TEST(QuickBundles, ReducesASetsFibersAsItsStreamlines) {
    const WholeBrainPhantom phantom = smallPhantom(800, 9);
    FiberSet set;
    const Tractogram& t = phantom.tractogram;
    // Copies each streamline's points, found from offsets[s] up to offsets[s + 1], into a fiber of
    // the set.
    for (size_t s = 0; s < t.streamlineCount(); ++s) {
        std::vector<Vec3> points;
        for (uint64_t p = t.offsets[s]; p < t.offsets[s + 1]; ++p)
            points.push_back({t.positions[3 * p], t.positions[3 * p + 1], t.positions[3 * p + 2]});
        set.fibers.emplace_back();
        set.fibers.back().setPoints(points);
    }
    // reduceFibers reads the flat vertex array, so the array is rebuilt after the fibers are
    // filled.
    set.rebuildVertexArrays();
    QuickBundlesOptions o;
    o.threshold = 6.0f;
    StreamlineGroups fromSet;
    NoProgress progress;
    ASSERT_TRUE(reduceFibers(set, o, 12, progress, fromSet).ok());
    // Grouping the tractogram directly, with the same 6 mm threshold and 12 points, must give the
    // same groups and bit-equal centroids.
    const StreamlineGroups direct = grouped(resampledOf(t, 12), 6.0f);
    EXPECT_EQ(fromSet.groupOf, direct.groupOf);
    EXPECT_TRUE(fromSet.centroids == direct.centroids);
}

// Streamlines of different lengths and point counts, so that resampling
// is part of what is compared.
Tractogram unevenPhantom(int count, uint32_t seed) {
    Tractogram t = smallPhantom(count, seed, 24).tractogram;
    Tractogram out;
    out.offsets.push_back(0);
    for (size_t s = 0; s < t.streamlineCount(); ++s) {
        // For example, s = 0 keeps 5 points, s = 1 keeps 12 and s = 3 keeps 5 + 21 % 20 = 6.
        const size_t keep = 5 + (s * 7) % 20;  // 5 .. 24 points
        // Copies floats from 3 * offsets[s] up to 3 * (offsets[s] + keep), i.e. the first keep
        // points of streamline s.
        out.positions.insert(out.positions.end(), t.positions.begin() + static_cast<std::ptrdiff_t>(3 * t.offsets[s]),
                             t.positions.begin() + static_cast<std::ptrdiff_t>(3 * (t.offsets[s] + keep)));
        out.offsets.push_back(out.offsets.back() + keep);
    }
    return out;
}

// DIPY (python3-dipy) on the same streamlines, run once for the suite
// (tests/analysis/quickbundles_reference.py); skipped with the reason when
// DIPY cannot be imported.
class DipyReference : public ::testing::Test {
protected:
    // The thresholds that DIPY groups with, one run each, passed on its command line in this
    // order.
    static constexpr float kThresholds[] = {4.0f, 10.0f, 20.0f};

    struct Reference {
        Tractogram streamlines;
        std::vector<std::vector<double>> lines;  // the script's lines of numbers
        // skipped holds the script's output when it exits with 3, and failed holds it when it
        // fails in any other way.
        std::string skipped, failed;
    };

    static const Reference& reference() {
        // A function-local static, so the script runs once for all tests of the fixture, on the
        // first call to reference().
        static const Reference r = [] {
            Reference made;
            made.streamlines = unevenPhantom(1500, 21);
            const test::TempDir dir;
            const std::string fibers = dir.file("fibers.bin"), out = dir.file("reference.out");
            {
                // Binary input for the script: an int32 streamline count, then for each streamline
                // an int32 point count and 12 bytes per point, three 4-byte values. The inner
                // block closes the file before the script reads it.
                std::ofstream f(fibers, std::ios::binary);
                const Tractogram& t = made.streamlines;
                const int32_t n = static_cast<int32_t>(t.streamlineCount());
                f.write(reinterpret_cast<const char*>(&n), 4);
                for (size_t s = 0; s < t.streamlineCount(); ++s) {
                    const int32_t count = static_cast<int32_t>(t.pointsOf(s));
                    f.write(reinterpret_cast<const char*>(&count), 4);
                    f.write(reinterpret_cast<const char*>(t.positions.data() + 3 * t.offsets[s]), 12 * count);
                }
            }
            // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on
            // chains of string operator+ that start with a literal.
            std::string command = VARDEL_REFERENCE_PYTHON;
            // The script gets the fiber file, 12 points and the thresholds; stdout and stderr both
            // go to the output file, so the message of a failure ends up in text.
            command.append(" '").append(VARDEL_SOURCE_DIR).append("/tests/analysis/quickbundles_reference.py' '");
            command.append(fibers).append("' 12");
            // std::to_string gives six decimals, so 4 is passed as 4.000000.
            for (const float t : kThresholds) command.append(" ").append(std::to_string(t));
            command.append(" >'").append(out).append("' 2>&1");
            const int status = std::system(command.c_str());
            const std::string text = test::readText(out);
            // Exit status 3 means DIPY could not be imported; the output becomes the reason for
            // the skip.
            if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
                made.skipped = text;
                return made;
            }
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                made.failed = text;
                return made;
            }
            std::istringstream in(text);
            std::string line;
            while (std::getline(in, line)) {
                // A line that begins with the 9-character prefix "clusters " has it dropped; every
                // line becomes one vector of numbers.
                std::istringstream values(line.rfind("clusters ", 0) == 0 ? line.substr(9) : line);
                made.lines.emplace_back();
                double v;
                while (values >> v) made.lines.back().push_back(v);
            }
            return made;
        }();
        return r;
    }

    void SetUp() override {
        // Skips when DIPY is missing, and fails with the script's output when the script failed.
        if (!reference().skipped.empty())
            GTEST_SKIP() << "DIPY reference not available (python3-dipy, installed by tools/setup.sh): "
                         << reference().skipped;
        ASSERT_TRUE(reference().failed.empty()) << "the DIPY reference failed:\n" << reference().failed;
    }
};

TEST_F(DipyReference, ResamplesAsSetNumberOfPoints) {
    const auto& lines = reference().lines;
    const ResampledStreamlines r = resampledOf(reference().streamlines, 12);
    // The first r.count() lines are DIPY's resampled streamlines, 36 values each.
    ASSERT_GE(lines.size(), r.count());
    for (size_t s = 0; s < r.count(); ++s) {
        ASSERT_EQ(lines[s].size(), 36u);
        // The 1e-4 tolerance allows for single-precision differences.
        for (size_t v = 0; v < 36; ++v) EXPECT_NEAR(r.streamline(s)[v], lines[s][v], 1e-4) << s << " " << v;
    }
}

// The same groups in the same order; centroids equal up to single-precision
// rounding, and up to their direction (a new group of DIPY's may start from
// the reversed streamline, which mirrors its centroid and nothing else).
TEST_F(DipyReference, QuickBundlesGivesDipysGroups) {
    const auto& lines = reference().lines;
    const ResampledStreamlines r = resampledOf(reference().streamlines, 12);
    // The results for each threshold follow the streamlines: one line with the group count, one
    // with each streamline's group, then one line per group centroid.
    size_t at = r.count();
    for (const float threshold : kThresholds) {
        SCOPED_TRACE(threshold);
        const StreamlineGroups g = grouped(r, threshold);
        ASSERT_LT(at + 1, lines.size());
        ASSERT_EQ(lines[at], std::vector<double>{static_cast<double>(g.groupCount())});
        const std::vector<double>& labels = lines[at + 1];
        ASSERT_EQ(labels.size(), r.count());
        // Labels arrive as doubles and are converted back for the comparison.
        for (size_t s = 0; s < r.count(); ++s) EXPECT_EQ(g.groupOf[s], static_cast<int32_t>(labels[s])) << s;
        at += 2;
        ASSERT_LE(at + static_cast<size_t>(g.groupCount()), lines.size());
        for (int k = 0; k < g.groupCount(); ++k) {
            const std::vector<double>& theirs = lines[at++];
            ASSERT_EQ(theirs.size(), 36u);
            double same = 0.0, reversed = 0.0;
            for (int p = 0; p < 12; ++p)
                for (int a = 0; a < 3; ++a) {
                    const double ours = g.centroid(k)[3 * p + a];
                    same = std::max(same, std::fabs(ours - theirs[static_cast<size_t>(3 * p + a)]));
                    // 3 * (11 - p) + a is point p of the centroid read from its other end.
                    reversed = std::max(reversed, std::fabs(ours - theirs[static_cast<size_t>(3 * (11 - p) + a)]));
                }
            // Whichever orientation matches better must agree within 1e-3.
            EXPECT_LT(std::min(same, reversed), 1e-3) << "group " << k;
        }
        // More than 10 groups at each threshold keeps the comparison from being trivial.
        EXPECT_GT(g.groupCount(), 10);
    }
}

}  // namespace
}  // namespace vardel
