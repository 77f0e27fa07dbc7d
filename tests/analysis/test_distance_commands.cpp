/*
 * Checks the distance-matrix command as the host drives it. The command reads the
 * distance-definition combo and the alpha and beta sliders from a recording host, then fills the
 * left set's tables exactly as a direct computeDistanceMatrix call with the matching method and
 * weights would. A second run keeps the closest-point table already computed. A cancelled or
 * budget-refused run leaves the set and the chosen method as they were. addFibers and hostWith
 * build reproducible inputs and host states for each case.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "analysis/distance_matrix.h"
#include "analysis/memory_guard.h"
#include "app/command_table.h"
#include "app/commands/distance_commands.h"
#include "support/recording_host.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

// Builds reproducible fibers from the seed: fiber f gets 4 + f points, so the lengths differ.
// Coordinates lie in [0, 10), each fiber has a 20-entry curvature profile, and meanFA lies in [0,
// 1).
void addFibers(FiberSet& set, int count, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 10.0f);
    for (int f = 0; f < count; ++f) {
        Fiber fiber;
        for (int k = 0; k < 4 + f; ++k) fiber.points.push_back({u(rng), u(rng), u(rng)});
        fiber.pointCount = static_cast<int>(fiber.points.size());
        fiber.curvatureProfile.resize(20);
        for (float& v : fiber.curvatureProfile) v = u(rng);
        fiber.profileSize = 20;
        fiber.meanFA = u(rng) / 10.0f;
        set.fibers.push_back(fiber);
    }
}

test::RecordingHost hostWith(int comboIndex, int alphaPosition, int betaPosition) {
    test::RecordingHost host;
    host.comboSelection[kDistanceDefinitionCombo] = comboIndex;
    // Both sliders run from 0 to 20, so the weight is position / 20: position 4 gives 0.2, 7 gives
    // 0.35 and 20 gives 1.0, as the case table expects.
    host.sliders[kAlphaSlider] = {alphaPosition, 0, 20};
    host.sliders[kBetaSlider] = {betaPosition, 0, 20};
    return host;
}

TEST(DistanceCommand, ComboAndSlidersChooseTheDerivation) {
    const struct {
        int combo;
        int alpha, beta;
        DistanceMethod method;
        float alphaValue, betaValue;
    } kCases[] = {
        {0, 5, 5, DistanceMean, 0, 0},
        {1, 4, 7, DistanceWeighted, 0.2f, 0.35f},
        {1, 20, 0, DistanceWeighted, 1.0f, 0.0f},
        {2, 0, 0, DistanceMin, 0, 0},
        {3, 0, 0, DistanceMax, 0, 0},
        {-1, 0, 0, DistanceNone, 0, 0},
    };
    // Combo entries 0 to 3 select mean, weighted, min and max; -1 (nothing chosen) gives
    // DistanceNone. Only the weighted case reads the slider values.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.combo);
        Workspace ws;
        addFibers(ws.leftSet, 6, 3);
        // A copy of the set run through the library directly is the reference the command's tables
        // must equal.
        FiberSet expected = ws.leftSet;
        NoProgress progress;
        ASSERT_TRUE(computeDistanceMatrix(expected, c.method, c.alphaValue, c.betaValue, progress).ok());

        test::RecordingHost host = hostWith(c.combo, c.alpha, c.beta);
        // Command id 1201 must reach the distance-matrix command through the router.
        ASSERT_TRUE(routeCommand(1201, ws, host));
        EXPECT_EQ(ws.distanceMethod, c.method);
        EXPECT_EQ(ws.leftSet.combinedDistances, expected.combinedDistances);
        EXPECT_EQ(ws.leftSet.closestPointDistances, expected.closestPointDistances);
        // A successful run shows no message and asks for no redraw, but starts exactly one
        // progress display.
        EXPECT_TRUE(host.messages.empty());
        EXPECT_EQ(host.redraws, 0);
        EXPECT_EQ(host.progressStarted, 1);
    }
}

TEST(DistanceCommand, SecondRunKeepsClosestPointTable) {
    Workspace ws;
    addFibers(ws.leftSet, 5, 8);
    test::RecordingHost host = hostWith(0, 0, 0);
    onComputeDistanceMatrix(ws, host);
    const std::vector<float> first = ws.leftSet.closestPointDistances;
    // Moving a point by 50 would change closest-point distances if they were recomputed, so an
    // unchanged table proves the first one is reused.
    ws.leftSet.fibers[2].points[0].z += 50.0f;
    host.comboSelection[kDistanceDefinitionCombo] = 1;
    onComputeDistanceMatrix(ws, host);
    EXPECT_EQ(ws.leftSet.closestPointDistances, first);
    EXPECT_EQ(ws.distanceMethod, DistanceWeighted);
}

TEST(DistanceCommand, CancelAndRefusalChangeNothing) {
    for (const bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "refused" : "cancelled");
        Workspace ws;
        addFibers(ws.leftSet, 4, 1);
        test::RecordingHost first = hostWith(2, 0, 0);
        onComputeDistanceMatrix(ws, first);
        // Cleared by hand so the test can see that neither failure path marks the tables valid
        // again.
        ws.leftSet.distancesValid = 0;
        const FiberSet before = ws.leftSet;

        test::RecordingHost host = hostWith(3, 0, 0);
        host.cancelProgress = !refuse;
        std::optional<ScopedTableBudget> budget;
        // A budget of 4 * 4 * 3 * 3 = 144 is too small for the 4 fibers; the warning below reports
        // that 3 would fit.
        if (refuse) budget.emplace(4 * 4 * 3 * 3);
        // A size limit given by the user, not reached: the full tables are
        // asked for (without one, the set would go to representatives).
        ws.representativeSettings.above = 4;
        onComputeDistanceMatrix(ws, host);
        // The method from the first run (combo 2, min) survives; combo 3 (max) is not adopted when
        // the run does not finish.
        EXPECT_EQ(ws.distanceMethod, DistanceMin);
        EXPECT_EQ(ws.leftSet.closestPointDistances, before.closestPointDistances);
        EXPECT_EQ(ws.leftSet.combinedDistances, before.combinedDistances);
        EXPECT_EQ(ws.leftSet.distancesValid, 0);
        if (refuse) {
            ASSERT_EQ(host.messages.size(), 1u);
            EXPECT_EQ(host.messages[0].caption, "Warning!");
            EXPECT_NE(host.messages[0].text.find("at most 3 fibers fit; hide fibers and save the shown ones"),
                      std::string::npos)
                << host.messages[0].text;
        } else {
            EXPECT_TRUE(host.messages.empty());
        }
    }
}

}  // namespace
}  // namespace vardel
