#include <gtest/gtest.h>

#include "render/render_fixtures.h"
#include "selection/pick_candidates.h"
#include "workspace/layout.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

// Region 1 of the 1000 x 800 window is (0, 0, 400, 800); with the camera at
// rest, the scene origin sits at client (200, 400), the scene's x = 0.1 about
// 39 pixels to its right and y = 0.2 about 77 pixels above it (2.5 units
// away under a 45 degree view 800 pixels high and 400 wide).
void threeLines(Workspace& ws) {
    testing::fillSet(ws.leftSet, {
                                     testing::segment({-0.2f, 0.0f, 0.0f}, {0.2f, 0.0f, 0.0f}, 5),   // through the origin
                                     testing::segment({0.1f, -0.2f, 0.0f}, {0.1f, 0.2f, 0.0f}, 5),   // 39 px right
                                     {{0.0f, 0.0f, 0.0f}},                                            // one sample
                                 });
    ws.leftSet.center = {0.0f, 0.0f, 0.0f};
    ws.leftSet.scale = 1.0f;
    computeLayout(ws, 1000, 800);
}

TEST(PickCandidates, KeepsTheFibersNearThePointerOnly) {
    Workspace ws;
    threeLines(ws);
    PickCandidates candidates;
    EXPECT_EQ(candidates.at(ws, 200, 400), (std::vector<int>{0, 2}));
    EXPECT_EQ(candidates.at(ws, 239, 360), (std::vector<int>{1}));
    EXPECT_TRUE(candidates.at(ws, 200, 100).empty());
    ws.leftSet.visible[0] = 0;
    EXPECT_EQ(candidates.at(ws, 200, 400), (std::vector<int>{2})) << "hidden fibers are never candidates";
}

TEST(PickCandidates, FollowsTheCameraAndKeepsFibersReachingBehindTheEye) {
    Workspace ws;
    threeLines(ws);
    PickCandidates candidates;
    EXPECT_TRUE(candidates.at(ws, 200, 91).empty());
    ws.camera.pan3DY = 0.8f;  // the scene's origin moves up to client row 91
    EXPECT_EQ(candidates.at(ws, 200, 91), (std::vector<int>{0, 2}));
    ws.camera.pan3DY = 0.0f;
    // Zoomed so far that the lines reach behind the eye: no projection to
    // trust, so they stay candidates anywhere.
    ws.camera.zoom3D = 20.0f;
    ws.camera.transform = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1};  // x turned onto the view axis
    EXPECT_EQ(candidates.at(ws, 10, 10), (std::vector<int>{0}));
}

}  // namespace
}  // namespace vardel
