// The GL-free parts of the frame cycle: the coarse subset's order and
// thinning, and which changes of the workspace the scene key notices.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <vector>

#include "render/fiber_lod.h"
#include "render/render_fixtures.h"
#include "render/scene_key.h"
#include "workspace/layout.h"

namespace vardel {
namespace {

TEST(SpreadOrder, IsAPermutationWhosePrefixesCoverEveryBlockOfFibers) {
    for (const int n : {1, 2, 10, 97, 1000, 4096, 200000}) {
        SCOPED_TRACE(n);
        std::vector<int32_t> order = spreadOrder(n);
        std::vector<int32_t> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        std::vector<int32_t> all(static_cast<size_t>(n));
        std::iota(all.begin(), all.end(), 0);
        ASSERT_EQ(sorted, all);
        // Bundles are usually runs of consecutive fibers: any prefix of
        // n / k fibers takes about one of every k from each run of 20 k.
        if (n < 1000) continue;
        for (const int k : {4, 10, 50}) {
            const int prefix = n / k;
            const int block = 20 * k;
            std::vector<int> perBlock(static_cast<size_t>(n / block + 1), 0);
            for (int j = 0; j < prefix; ++j) ++perBlock[static_cast<size_t>(order[static_cast<size_t>(j)] / block)];
            for (int b = 0; b + 1 < n / block; ++b) {
                EXPECT_GE(perBlock[static_cast<size_t>(b)], 17) << "k " << k << " block " << b;
                EXPECT_LE(perBlock[static_cast<size_t>(b)], 23) << "k " << k << " block " << b;
            }
        }
    }
    EXPECT_TRUE(spreadOrder(0).empty());
}

TEST(ThinnedPoints, KeepBothEndsAndAtMostTheLimit) {
    const struct {
        int count, limit;
        std::vector<int32_t> kept;
    } cases[] = {
        {1, 8, {0}},
        {2, 8, {0, 1}},
        {8, 8, {0, 1, 2, 3, 4, 5, 6, 7}},
        {9, 8, {0, 2, 4, 6, 8}},
        {30, 8, {0, 5, 10, 15, 20, 25, 29}},
        {40, 8, {0, 6, 12, 18, 24, 30, 36, 39}},
        {100, 8, {0, 15, 30, 45, 60, 75, 90, 99}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(thinnedPoints(c.count, c.limit), c.kept);
    }
    for (int count = 2; count < 300; ++count) {
        const std::vector<int32_t> kept = thinnedPoints(count, kLodPointsPerFiber);
        EXPECT_LE(static_cast<int>(kept.size()), kLodPointsPerFiber);
        EXPECT_EQ(kept.front(), 0);
        EXPECT_EQ(kept.back(), count - 1);
        EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
    }
}

TEST(LodGeometry, TakesThinnedFibersInSpreadOrderFromTheVertexArray) {
    FiberSet set;
    std::vector<std::vector<Vec3>> lines;
    for (int i = 0; i < 50; ++i)
        lines.push_back(testing::segment({0, static_cast<float>(i), 0}, {29, static_cast<float>(i), 0}, 30));
    testing::fillSet(set, lines);
    const LodGeometry g = buildLodGeometry(set);
    ASSERT_EQ(g.fibers, spreadOrder(50));
    for (size_t k = 0; k < g.fibers.size(); ++k) {
        ASSERT_EQ(g.counts[k], 7);
        for (int v = 0; v < 7; ++v) {
            const size_t at = static_cast<size_t>(g.firsts[k] + v);
            // The kept point of the fiber, at its original place.
            const int point = thinnedPoints(30, kLodPointsPerFiber)[static_cast<size_t>(v)];
            EXPECT_EQ(g.sources[at], set.firstVertex[static_cast<size_t>(g.fibers[k])] + point);
            EXPECT_FLOAT_EQ(g.positions[3 * at], static_cast<float>(point));
            EXPECT_FLOAT_EQ(g.positions[3 * at + 1], static_cast<float>(g.fibers[k]));
        }
    }
}

// What the kept scene layer shows must change its key; what it does not
// show must not, or every pointer move would redraw the fibers.
TEST(SceneKey, ChangesWithWhatTheFibersShowAndNothingElse) {
    Workspace base;
    testing::fillSet(base.leftSet, {testing::segment({0, 0, 0}, {1, 0, 0}, 5),
                                    testing::segment({0, 1, 0}, {1, 1, 0}, 5)});
    computeLayout(base, 1000, 800);
    const SceneKey key = sceneKey(base, 1000, 800);
    const struct {
        const char* what;
        std::function<void(Workspace&)> change;
        bool camera, look;
    } cases[] = {
        {"label", [](Workspace& ws) { ws.leftSet.labels[1] = 3; }, false, true},
        {"selection", [](Workspace& ws) { ws.leftSet.selected[0] = 1; }, false, true},
        {"hidden", [](Workspace& ws) { ws.leftSet.visible[0] = 0; }, false, true},
        {"filtered", [](Workspace& ws) { ws.leftSet.passesFilter[1] = 0; }, false, true},
        {"presentation", [](Workspace& ws) { ws.presentationMode = PresentationStreamTubes; }, false, true},
        {"colour mode", [](Workspace& ws) { ws.colorMode = ColorOrientation; }, false, true},
        {"box", [](Workspace& ws) { ws.selectionBoxes.push_back(SelectionBox{}); }, false, true},
        {"dti magnifier", [](Workspace& ws) { ws.dtiMagnifier = 0; }, false, true},
        {"layout", [](Workspace& ws) { ws.fourViewLayout = 1; }, true, true},
        {"rotation", [](Workspace& ws) { ws.camera.transform[1] = 0.5f; }, true, false},
        {"zoom", [](Workspace& ws) { ws.camera.zoom3D = 1.1f; }, true, false},
        {"pan", [](Workspace& ws) { ws.camera.pan3DX = 0.1f; }, true, false},
        {"pointer", [](Workspace& ws) { ws.pointer2D = {5, 5}; ws.pointer3D = {7, 7}; }, false, false},
        {"mds magnifier", [](Workspace& ws) { ws.mdsMagnifier = 0; }, false, false},
        {"2D camera", [](Workspace& ws) { ws.camera.zoom2D = 2.0f; ws.camera.pan2DX = 1.0f; }, false, false},
        {"widget bounds", [](Workspace& ws) { ws.lengthFilterLow = 0.3f; }, false, false},
        {"point size", [](Workspace& ws) { ws.pointSizeMode = PointSizeFA; }, false, false},
        {"atlas camera unseen", [](Workspace& ws) { ws.leftCamera.zoom3D = 3.0f; }, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Workspace ws;
        testing::fillSet(ws.leftSet, {testing::segment({0, 0, 0}, {1, 0, 0}, 5),
                                      testing::segment({0, 1, 0}, {1, 1, 0}, 5)});
        ws.leftSet.pointsStamp = base.leftSet.pointsStamp;
        computeLayout(ws, 1000, 800);
        ASSERT_EQ(sceneKey(ws, 1000, 800), key);
        c.change(ws);
        const SceneKey changed = sceneKey(ws, 1000, 800);
        EXPECT_EQ(changed.cameras != key.cameras, c.camera);
        EXPECT_EQ(changed.look != key.look, c.look);
    }
    EXPECT_NE(sceneKey(base, 1000, 801), key);
}

}  // namespace
}  // namespace vardel
