// Along-tract profiles: resampling, orientation, the per-node weights on
// cases worked by hand, the classes profiled, the scalar sampled, and the
// chart and CSV made from them. Agreement with DIPY on real-shaped bundles
// is tested in tests/cli/profile_subcommand_test.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "analysis/tract_profile.h"
#include "analysis/tract_profile_chart.h"
#include "analysis/tract_profile_fixture.h"
#include "io/io_test_support.h"
#include "io/tract_profile_file.h"
#include "selection/class_palette.h"

namespace vardel {
namespace {

using test::ProfileFiber;
using test::profileSet;
using test::straightFiber;

// Computes the profiles of every class of `set` at `nodes` nodes. Without an image the scalar is
// named "FA" and comes from each fiber's own samples; with one it is named "image" and is sampled
// from the field. A failed outcome fails the calling test but still returns the untouched result,
// so callers should check the profile count before indexing.
TractProfiles profilesOf(const FiberSet& set, int nodes, const ScalarField* image = nullptr) {
    TractProfiles out;
    NoProgress progress;
    // The brace pair is the image to sample (or null) and the name the profiles carry for their
    // scalar.
    const Outcome o = computeTractProfiles(set, classGroups(set), {image, image ? "image" : "FA"}, nodes, progress, out);
    EXPECT_TRUE(o.ok()) << o.message;
    return out;
}

TEST(ResampleLine, PlacesNodesEquallyAlongTheArcLength) {
    struct Case {
        const char* name;
        std::vector<Vec3> points;
        int nodes;
        std::vector<Vec3> expected;
    };
    // Worked spacing: "uneven segments" is 3 long, so 4 nodes fall 1 apart, at x = 0, 1, 2, 3,
    // with node 1 on the joint and node 2 halfway along the second segment. "a bend" is 3 + 4 = 7
    // long, so 8 nodes fall 1 apart around the corner. A zero-length segment must not shift the
    // nodes, and a line without length puts every node on its single point.
    const Case cases[] = {
        {"uneven segments", {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}}, 4, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}},
        {"a bend", {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}}, 8,
         {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {3, 2, 0}, {3, 3, 0}, {3, 4, 0}}},
        {"a repeated point", {{0, 0, 0}, {2, 0, 0}, {2, 0, 0}, {4, 0, 0}}, 3, {{0, 0, 0}, {2, 0, 0}, {4, 0, 0}}},
        {"two nodes: the ends", {{1, 2, 3}, {5, 0, 1}, {-2, 7, 4}}, 2, {{1, 2, 3}, {-2, 7, 4}}},
        {"one point", {{5, 6, 7}}, 3, {{5, 6, 7}, {5, 6, 7}, {5, 6, 7}}},
        {"no length", {{1, 2, 3}, {1, 2, 3}}, 3, {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A LineNode locates a place on the polyline rather than holding a position, so
        // nodePosition and nodeValue must be given the same points or values that were resampled.
        const std::vector<LineNode> nodes = resampleLine(c.points, c.nodes);
        ASSERT_EQ(nodes.size(), c.expected.size());
        for (size_t k = 0; k < nodes.size(); ++k) {
            const Vec3 p = nodePosition(c.points, nodes[k]);
            EXPECT_NEAR(p.x, c.expected[k].x, 1e-6) << "node " << k;
            EXPECT_NEAR(p.y, c.expected[k].y, 1e-6) << "node " << k;
            EXPECT_NEAR(p.z, c.expected[k].z, 1e-6) << "node " << k;
        }
    }
    // An empty polyline yields no nodes whatever count is asked for.
    EXPECT_TRUE(resampleLine({}, 5).empty());
}

// Each point's value equals its x, so interpolating values with the node weights must give the
// node's own x. For example, 7 nodes over length 3 fall 0.5 apart, and node 3 at x = 1.5 lies in
// the second segment with value 1.5.
TEST(ResampleLine, InterpolatesPerPointValuesAsThePositions) {
    const std::vector<Vec3> points{{0, 0, 0}, {1, 0, 0}, {3, 0, 0}};
    const std::vector<float> values{0.0f, 1.0f, 3.0f};  // the x of each point
    const std::vector<LineNode> nodes = resampleLine(points, 7);
    for (size_t k = 0; k < nodes.size(); ++k)
        EXPECT_NEAR(nodeValue(values, nodes[k]), nodePosition(points, nodes[k]).x, 1e-6) << "node " << k;
}

TEST(TractProfile, MembersRunningAgainstTheFirstAreReversed) {
    // Both fibers run along x from 0 to 10 with FA = x / 10 at each point;
    // the second is stored from 10 back to 0.
    ProfileFiber forward, backward;
    for (int k = 0; k <= 10; ++k) {
        forward.points.push_back({static_cast<float>(k), 0, 0});
        forward.fa.push_back(0.1f * k);
        backward.points.push_back({static_cast<float>(10 - k), 1, 0});
        backward.fa.push_back(0.1f * (10 - k));
    }
    forward.label = backward.label = 0;
    // The backward fiber starts at (10,1,0), nearer the reference's end (10,0,0) than its start,
    // so it runs against it; a fiber never runs against itself.
    EXPECT_TRUE(runsAgainst(backward.points, forward.points));
    EXPECT_FALSE(runsAgainst(forward.points, forward.points));
    // A start as near to both ends is left as it is.
    EXPECT_FALSE(runsAgainst({{5, 3, 0}, {5, 4, 0}}, forward.points));

    // 11 nodes over length 10 land on x = 0..10. Once the backward fiber is reversed, both members
    // hold FA 0.1 * k at node k, giving that mean and a spread of zero; without the reversal node
    // 0 would average 0 and 1.
    const TractProfiles p = profilesOf(profileSet({forward, backward}), 11);
    ASSERT_EQ(p.profiles.size(), 1u);
    for (size_t k = 0; k < 11; ++k) {
        EXPECT_NEAR(p.profiles[0].mean[k], 0.1 * k, 1e-6) << "node " << k;
        EXPECT_NEAR(p.profiles[0].sd[k], 0.0, 1e-6) << "node " << k;
    }
}

// Straight fibers along x, 8 mm long, offset by `offsets`, each keeping its
// own FA: the members' spread is the same at every node.
FiberSet offsetBundle(const std::vector<Vec3>& offsets, const std::vector<float>& fa) {
    std::vector<ProfileFiber> fibers;
    // Each member is 8 long in 4 pieces, belongs to class 0 and keeps one FA throughout, so every
    // node sees the same offsets and values.
    for (size_t m = 0; m < offsets.size(); ++m) fibers.push_back(straightFiber(offsets[m], 8.0f, 4, fa[m], 0));
    return profileSet(fibers);
}

TEST(TractProfile, WeighsMembersByTheirInverseMahalanobisDistance) {
    struct Case {
        const char* name;
        std::vector<Vec3> offsets;
        std::vector<float> fa;
        double mean, sd;
    };
    // Three members at (0,0,0), (3,0,3), (0,3,3): mean (1,1,2), covariance
    // rows (2,-1,1), (-1,2,1), (1,1,2). Its upper triangle inverted (as
    // DIPY weighs) gives the squared distances 2, 2 and 19/8, so the third
    // member's weight is sqrt(8/19) / (sqrt(2) + sqrt(8/19)) = 0.3145199.
    const double w3 = std::sqrt(8.0 / 19.0) / (std::sqrt(2.0) + std::sqrt(8.0 / 19.0));
    // The standard deviations divide by the member count rather than one less. For the two
    // members, the deviations of 0.2 and 0.6 from 0.4 give sqrt((0.04 + 0.04) / 2) = 0.2. The flat
    // bundle varies only in y, and the last case has four members symmetric about the origin with
    // the fifth at the origin.
    const Case cases[] = {
        {"three members, by hand", {{0, 0, 0}, {3, 0, 3}, {0, 3, 3}}, {0, 0, 1}, w3, std::sqrt(w3 * (1 - w3))},
        {"one member: its own values", {{0, 0, 0}}, {0.7f}, 0.7, 0.0},
        {"two members: the plain mean", {{0, 0, 0}, {1, 2, 3}}, {0.2f, 0.6f}, 0.4, 0.2},
        {"positions that coincide: the plain mean", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, {0.1f, 0.2f, 0.6f}, 0.3,
         std::sqrt((0.04 + 0.01 + 0.09) / 3)},
        // DIPY cannot invert the covariance of a flat bundle.
        {"a flat bundle: the plain mean", {{0, 0, 0}, {0, 2, 0}, {0, 5, 0}}, {0, 0, 0.9f}, 0.3,
         std::sqrt((0.09 * 2 + 0.36) / 3)},
        // The weights' limit as a member's distance goes to 0.
        {"a member on the mean takes all the weight",
         {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}, {0, 0, 0}}, {0.1f, 0.1f, 0.1f, 0.1f, 0.9f}, 0.9, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TractProfiles p = profilesOf(offsetBundle(c.offsets, c.fa), 5);
        ASSERT_EQ(p.profiles.size(), 1u);
        // fibers counts every member, including ones whose weight falls back to the plain mean.
        EXPECT_EQ(p.profiles[0].fibers, static_cast<int>(c.offsets.size()));
        for (size_t k = 0; k < 5; ++k) {
            EXPECT_NEAR(p.profiles[0].mean[k], c.mean, 1e-6) << "node " << k;
            EXPECT_NEAR(p.profiles[0].sd[k], c.sd, 1e-6) << "node " << k;
        }
    }
}

TEST(TractProfile, FibersWithoutFaOfTheirOwnAreRefusedUnlessAnImageIsSampled) {
    ProfileFiber bare = straightFiber({0, 0, 0}, 4, 4, 0, 0);
    // With no FA values profileSet gives the fiber no samples, as for a fiber read without
    // tensors.
    bare.fa.clear();  // read without tensors: no samples
    FiberSet set = profileSet({straightFiber({0, 1, 0}, 4, 4, 0.5f, 0), bare});
    TractProfiles out;
    // A sentinel node count shows that a refused computation leaves `out` untouched.
    out.nodes = -7;
    NoProgress progress;
    Outcome o = computeTractProfiles(set, classGroups(set), {nullptr, "FA"}, 10, progress, out);
    EXPECT_EQ(o.kind, Outcome::Failed);
    // Fibers are numbered from 1 in the message: the bare fiber is the second in the set.
    EXPECT_NE(o.message.find("Fiber 2 keeps no FA of its own"), std::string::npos) << o.message;
    EXPECT_EQ(out.nodes, -7);

    ScalarField image;
    image.size = {8, 8, 8};
    // 8 * 8 * 8 = 512 voxels all holding 0.25, so any node that falls inside reads 0.25 and the
    // bare fiber is accepted once the image is sampled.
    image.values.assign(512, 0.25f);
    const TractProfiles sampled = profilesOf(set, 10, &image);
    ASSERT_EQ(sampled.profiles.size(), 1u);
    EXPECT_NEAR(sampled.profiles[0].mean[4], 0.25, 1e-7);

    FiberSet abstract = profileSet({straightFiber({0, 0, 0}, 4, 4, 0.5f, 0)});
    // Profiles are refused while the abstract lines are shown, even though the fiber keeps FA.
    abstract.abstractShown = 1;
    o = computeTractProfiles(abstract, classGroups(abstract), {nullptr, "FA"}, 10, progress, out);
    EXPECT_EQ(o.kind, Outcome::Failed);
    EXPECT_NE(o.message.find("abstract lines"), std::string::npos) << o.message;

    // One node and one more than kMaxProfileNodes are both expected to be refused.
    for (int nodes : {1, kMaxProfileNodes + 1}) {
        o = computeTractProfiles(abstract, classGroups(abstract), {&image, "image"}, nodes, progress, out);
        EXPECT_EQ(o.kind, Outcome::Failed) << nodes;
    }
}

TEST(TractProfile, SamplesTheImageTrilinearlyAndLeavesOutNodesOutsideIt) {
    // 2 mm voxels from (-10, -10, -10): a field linear in world x, y and z,
    // which trilinear interpolation reproduces.
    ScalarField image;
    image.size = {11, 11, 11};
    // Row-major voxel-to-world matrix: voxel i lies at world 2i - 10, so the 11 voxel centres span
    // -10 to 10 on each axis.
    const Affine voxelToWorld{2, 0, 0, -10, 0, 2, 0, -10, 0, 0, 2, -10, 0, 0, 0, 1};
    image.worldToVoxel = *invert(voxelToWorld);
    const auto field = [](double x, double y, double z) { return 0.5 + 0.01 * x - 0.02 * y + 0.005 * z; };
    // Values are stored with i varying fastest, then j, then k, so voxel (i, j, k) sits at index i
    // + 11j + 121k.
    for (int k = 0; k < 11; ++k)
        for (int j = 0; j < 11; ++j)
            for (int i = 0; i < 11; ++i)
                image.values.push_back(static_cast<float>(field(2 * i - 10, 2 * j - 10, 2 * k - 10)));

    // Inside from x = -9 to 9; the second class reaches out to x = 19.
    const FiberSet set = profileSet({straightFiber({-9, 1.5f, -3.25f}, 18, 6, 0, 0),
                                     straightFiber({-1, 2, 0}, 20, 5, 0, 1)});
    // Class 0 runs from x = -9 over 18 with 7 nodes, 3 apart, at x = -9, -6, ..., 9, all inside
    // the image.
    const TractProfiles p = profilesOf(set, 7, &image);
    ASSERT_EQ(p.profiles.size(), 2u);
    for (size_t k = 0; k < 7; ++k)
        EXPECT_NEAR(p.profiles[0].mean[k], field(-9 + 3.0 * k, 1.5, -3.25), 1e-6) << "node " << k;
    // Class 1's nodes lie at x = -1, 2.33, ..., 19: the three beyond x = 11
    // (half a voxel past the last centre) have no value.
    for (size_t k = 0; k < 7; ++k) {
        // Class 1 runs from x = -1 over 20 in 6 steps of 3.33: the nodes at 12.33, 15.67 and 19
        // lie past x = 11, while the one at 9 is still inside.
        const double x = -1 + 20.0 * k / 6;
        if (x <= 11) EXPECT_NEAR(p.profiles[1].mean[k], field(x, 2, 0), 1e-5) << "node " << k;
        else EXPECT_TRUE(std::isnan(p.profiles[1].mean[k])) << "node " << k;
    }
    // missingValues counts the node samples that fell outside the image: the three nodes of the
    // one class-1 fiber.
    EXPECT_EQ(p.missingValues, 3u);

    // A voxel that holds no number spoils only the points that lean on it.
    ScalarField masked = image;
    // Index 0 is voxel (0,0,0), at world (-10,-10,-10).
    masked.values[0] = std::numeric_limits<float>::quiet_NaN();
    // (-9,-9,-9) lies halfway between the first two voxel centres on each axis, so the
    // interpolation gives the NaN voxel a nonzero weight and the sample has no value.
    EXPECT_FALSE(sampleScalarField(masked, {-9, -9, -9}));
    // (-8,-8,-8) is exactly the centre of voxel (1,1,1), so the NaN voxel gets zero weight and a
    // value is returned.
    EXPECT_TRUE(sampleScalarField(masked, {-8, -8, -8}));
    EXPECT_NEAR(*sampleScalarField(masked, {-8, -6, -8}), field(-8, -6, -8), 1e-6);
}

TEST(TractProfile, ProfilesEveryClassOrTheClassesOfTheSelection) {
    // Labels 1, -1, 1, 3, -1 with FA 0.1 to 0.5; no fiber has class 2.
    FiberSet set = profileSet({straightFiber({0, 0, 0}, 4, 2, 0.1f, 1), straightFiber({0, 1, 0}, 4, 2, 0.2f, -1),
                               straightFiber({0, 2, 0}, 4, 2, 0.3f, 1), straightFiber({0, 3, 0}, 4, 2, 0.4f, 3),
                               straightFiber({0, 4, 0}, 4, 2, 0.5f, -1)});
    // Flattens groups to (class id, member indices) pairs so whole group lists compare with one
    // EXPECT_EQ.
    const auto ids = [](const std::vector<ProfileGroup>& groups) {
        std::vector<std::pair<int, std::vector<int>>> out;
        for (const ProfileGroup& g : groups) out.emplace_back(g.classId, g.members);
        return out;
    };
    using Groups = std::vector<std::pair<int, std::vector<int>>>;
    // Groups come in ascending class id with the fibers' indices as members; unlabelled fibers
    // join no group while others are labelled, and class 2, having no fibers, has no group.
    EXPECT_EQ(ids(classGroups(set)), (Groups{{1, {0, 2}}, {3, {3}}}));
    // With nothing selected the selection narrows nothing.
    EXPECT_EQ(ids(selectedClassGroups(set)), ids(classGroups(set)));
    set.selected[1] = 1;  // a fiber without a class chooses none
    EXPECT_EQ(ids(selectedClassGroups(set)), ids(classGroups(set)));
    set.selected[3] = 1;
    // Selecting fiber 3 narrows the groups to its class alone.
    EXPECT_EQ(ids(selectedClassGroups(set)), (Groups{{3, {3}}}));

    const TractProfiles p = profilesOf(set, 3);
    ASSERT_EQ(p.profiles.size(), 2u);
    EXPECT_EQ(p.profiles[0].name, "Class 1");
    EXPECT_EQ(p.profiles[0].fibers, 2);
    // Class 1's members keep FA 0.1 and 0.3; two members take the plain mean, 0.2.
    EXPECT_NEAR(p.profiles[0].mean[1], 0.2, 1e-6);
    EXPECT_EQ(p.profiles[1].name, "Class 3");

    // With every fiber unlabelled, one group with id -1 holds them all and is named "All fibers";
    // an empty set gives no groups.
    for (int& label : set.labels) label = -1;
    EXPECT_EQ(ids(classGroups(set)), (Groups{{-1, {0, 1, 2, 3, 4}}}));
    EXPECT_EQ(profilesOf(set, 3).profiles[0].name, "All fibers");
    EXPECT_TRUE(classGroups(FiberSet{}).empty());
}

TEST(TractProfile, CancelledWorkLeavesTheProfilesAsTheyWere) {
    std::vector<ProfileFiber> fibers;
    // 600 members so that the computation reports progress at least twice before it can finish.
    for (int m = 0; m < 600; ++m) fibers.push_back(straightFiber({0, 0.01f * m, 0}, 4, 2, 0.5f, 0));
    const FiberSet set = profileSet(fibers);
    struct Cancel final : Progress {
        int calls = 0;
        // Returning false asks the work to stop: the second update cancels.
        bool update(double) override { return ++calls < 2; }
    } cancel;
    TractProfiles out;
    out.scalar = "before";
    const Outcome o = computeTractProfiles(set, classGroups(set), {nullptr, "FA"}, 20, cancel, out);
    EXPECT_EQ(o.kind, Outcome::Cancelled);
    // Exactly two calls: no further progress is reported once cancelled.
    EXPECT_EQ(cancel.calls, 2);
    EXPECT_EQ(out.scalar, "before");
}

TEST(ChartAxis, SpansWholeRoundSteps) {
    struct Case {
        double low, high;
        int ticks;
        double axisLow, axisHigh;
        std::vector<std::string> texts;
    };
    // The axis widens to whole steps around the data: 0.43 to 0.81 at step 0.1 becomes 0.4 to 0.9.
    // Tick texts carry as many decimals as the step needs, so step 0.01 prints "0.00". Equal ends
    // still give an axis, here 0.47 to 0.53.
    const Case cases[] = {
        {0.43, 0.81, 5, 0.4, 0.9, {"0.4", "0.5", "0.6", "0.7", "0.8", "0.9"}},
        {0, 99, 5, 0, 100, {"0", "20", "40", "60", "80", "100"}},
        {-0.012, 0.03, 4, -0.02, 0.03, {"-0.02", "-0.01", "0.00", "0.01", "0.02", "0.03"}},
        {0.5, 0.5, 5, 0.47, 0.53, {"0.47", "0.48", "0.49", "0.50", "0.51", "0.52", "0.53"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.low);
        const ChartAxis a = chartAxis(c.low, c.high, c.ticks);
        EXPECT_NEAR(a.low, c.axisLow, 1e-12);
        EXPECT_NEAR(a.high, c.axisHigh, 1e-12);
        std::vector<std::string> texts;
        for (double t : a.ticks) texts.push_back(tickText(a, t));
        EXPECT_EQ(texts, c.texts);
    }
}

// Two profiles over four nodes: class 0 with three fibers at a constant 0.5 and spread 0.1, and
// class 2 with one fiber at 0.8 whose node 1 holds NaN. The fields run class id, name, fiber
// count, means, spreads, and class 2's name holds a comma.
TractProfiles twoConstantProfiles() {
    TractProfiles p;
    p.scalar = "FA";
    p.nodes = 4;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    p.profiles.push_back({0, "Class 0", 3, {0.5f, 0.5f, 0.5f, 0.5f}, {0.1f, 0.1f, 0.1f, 0.1f}});
    p.profiles.push_back({2, "Class 2, left", 1, {0.8f, nan, 0.8f, 0.8f}, {0.0f, nan, 0.0f, 0.0f}});
    return p;
}

TEST(TractProfileChart, DrawsEachMeanInItsClassColourOverItsBand) {
    const cv::Mat image = makeTractProfileImage(twoConstantProfiles());
    ASSERT_EQ(image.type(), CV_8UC3);
    ASSERT_EQ(image.cols, kProfileChartWidth);
    ASSERT_EQ(image.rows, kProfileChartHeight);
    // Turns the class colour's 0..1 channels into the chart's 8-bit blue-green-red pixel,
    // truncating as the chart is expected to.
    const auto bgr = [](int classId) {
        const Rgb c = classColour(classId);
        return cv::Vec3b(static_cast<uchar>(c[2] * 255.0f), static_cast<uchar>(c[1] * 255.0f),
                         static_cast<uchar>(c[0] * 255.0f));
    };
    // Node 0 maps to kProfilePlotLeft and the last node, 3, to kProfilePlotRight, linearly in
    // between.
    const auto columnAt = [](double node) {
        return static_cast<int>(kProfilePlotLeft + node / 3.0 * (kProfilePlotRight - kProfilePlotLeft));
    };
    // Rows in a column between nodes 2 and 3 (where both means are drawn)
    // in full class colour, and, for class 0, rows above and below its line
    // that only the band tints.
    const int column = columnAt(2.5);
    int full0 = -1, full2 = -1, tinted = 0;
    for (int y = 0; y < image.rows; ++y) {
        const cv::Vec3b v = image.at<cv::Vec3b>(y, column);
        if (v == bgr(0)) full0 = y;
        if (v == bgr(2)) full2 = y;
        const cv::Vec3b c = bgr(0);
        // A band pixel is not the line colour, has each channel at most a third of the class
        // colour plus 2, and is not near black, with a channel sum above 60: a dimmed tint of
        // class 0.
        const bool partOfBand = v != c && v[0] <= c[0] / 3 + 2 && v[1] <= c[1] / 3 + 2 && v[2] <= c[2] / 3 + 2 &&
                                v[0] + v[1] + v[2] > 60;
        if (partOfBand) ++tinted;
    }
    ASSERT_GE(full0, 0);
    ASSERT_GE(full2, 0);
    // Image rows grow downward, so the higher value 0.8 is drawn on a smaller row.
    EXPECT_LT(full2, full0);  // 0.8 above 0.5
    EXPECT_GT(tinted, 20);
    // Node 1 of class 2 has no value: no line crosses the column there.
    const int atNode1 = columnAt(1.0);
    bool crossed = false;
    // The line segments on either side of a NaN node are left out, so the class-2 colour never
    // appears in node 1's column.
    for (int y = 0; y < image.rows; ++y) crossed = crossed || image.at<cv::Vec3b>(y, atNode1) == bgr(2);
    EXPECT_FALSE(crossed);
}

TEST(TractProfileFile, WritesOneRowPerNodeWithExactNumbers) {
    test::TempDir dir;
    const std::string path = dir.file("profiles.csv");
    ASSERT_TRUE(writeTractProfileCsv(path, twoConstantProfiles()).ok());
    // One row per node per profile, with the fiber count repeated on each. Numbers are written
    // shortly (0.5, not 0.500000), a missing value as "nan", and a name holding a comma is quoted.
    EXPECT_EQ(test::readText(path),
              "class,name,node,mean,sd,fibers\n"
              "0,Class 0,0,0.5,0.1,3\n0,Class 0,1,0.5,0.1,3\n0,Class 0,2,0.5,0.1,3\n0,Class 0,3,0.5,0.1,3\n"
              "2,\"Class 2, left\",0,0.8,0,1\n2,\"Class 2, left\",1,nan,nan,1\n"
              "2,\"Class 2, left\",2,0.8,0,1\n2,\"Class 2, left\",3,0.8,0,1\n");
    // A field with quotes is wrapped in quotes, with each inner quote doubled.
    EXPECT_EQ(csvField("say \"hi\""), "\"say \"\"hi\"\"\"");
    // A path into a missing folder must report failure rather than write nothing silently.
    EXPECT_FALSE(writeTractProfileCsv(dir.file("no/such/folder.csv"), twoConstantProfiles()).ok());
}

}  // namespace
}  // namespace vardel
