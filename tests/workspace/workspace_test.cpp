#include <gtest/gtest.h>

#include "workspace/workspace.h"

namespace vardel {
namespace {

void expectFreshCamera(const ViewCamera& c) {
    EXPECT_EQ(c.lastRotation, kIdentity3);
    EXPECT_EQ(c.currentRotation, kIdentity3);
    EXPECT_EQ(c.transform, kIdentity4);
    EXPECT_EQ(c.arcScaleX, 2.0f);
    EXPECT_EQ(c.arcScaleY, 2.0f);
    EXPECT_EQ(c.zoom3D, 1.0f);
    EXPECT_EQ(c.zoom2D, 1.0f);
    EXPECT_EQ(c.pan3DX, 0.0f);
    EXPECT_EQ(c.pan3DY, 0.0f);
    EXPECT_EQ(c.pan2DX, 0.0f);
    EXPECT_EQ(c.pan2DY, 0.0f);
}

TEST(Workspace, FreshWorkspaceShowsUnlockedTwoViewLayoutWithNeutralCameras) {
    const Workspace ws;
    EXPECT_EQ(ws.fourViewLayout, 0);
    EXPECT_EQ(ws.dtiMagnifier, 1);
    EXPECT_EQ(ws.mdsMagnifier, 1);
    EXPECT_EQ(ws.presentationMode, PresentationLines);
    EXPECT_EQ(ws.colorMode, ColorClassification);
    EXPECT_EQ(ws.selectionMode, SelectionNone);
    EXPECT_EQ(ws.cameraLocked, 0);
    EXPECT_EQ(ws.dragRegion, RegionNone);
    EXPECT_TRUE(ws.brushPath.empty());
    {
        SCOPED_TRACE("two-viewport camera");
        expectFreshCamera(ws.camera);
    }
    {
        SCOPED_TRACE("left camera");
        expectFreshCamera(ws.leftCamera);
    }
    {
        SCOPED_TRACE("right camera");
        expectFreshCamera(ws.rightCamera);
    }
    // Every fiber passes the range filters until a widget is dragged.
    EXPECT_EQ(ws.lengthFilterLow, 0.0f);
    EXPECT_EQ(ws.lengthFilterHigh, 1.0f);
    EXPECT_EQ(ws.faFilterLow, 0.0f);
    EXPECT_EQ(ws.faFilterHigh, 1.0f);
    EXPECT_EQ(ws.curvatureFilterLow, 0.0f);
    EXPECT_EQ(ws.curvatureFilterHigh, 1.0f);
    EXPECT_EQ(ws.leftSet.fiberCount(), 0);
    EXPECT_EQ(ws.rightSet.fiberCount(), 0);
    EXPECT_EQ(ws.faStatisticsImage, nullptr);
}

}  // namespace
}  // namespace vardel
