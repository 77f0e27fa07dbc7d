#include <gtest/gtest.h>

#include "atlas/atlas_set.h"
#include "atlas_test_support.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

using test::lineFiber;
using test::setOf;

FiberSet filledAtlas() {
    FiberSet set = setOf({lineFiber({{0, 0, 0}, {1, 0, 0}}), lineFiber({{0, 2, 0}, {1, 2, 1}})});
    set.embedding = {{0, 0}, {1, 1}};
    set.embedding3D = {0, 0, 0, 1, 1, 1};
    set.embeddingLoaded = 1;
    set.closestPointDistances = {0, 1, 1, 0};
    set.profileDistances = set.faDistances = set.closestPointDistances;
    set.combinedDistances = set.closestPointDistances;
    set.distancesValid = 1;
    set.labels = {0, 1};
    set.classCount = 2;
    set.linkageTable = {0, 1, 0, 0};
    set.classCurves.resize(3);
    set.classCurveEmbedding.resize(3);
    set.abstractIndex = {0, 0};
    set.abstractionAvailable = 1;
    set.abstractShown = 0;
    set.originalFibers = set.fibers;
    set.abstractFibers = {set.fibers[0]};
    set.originalClosestPointDistances = set.closestPointDistances;
    set.abstractClosestPointDistances = {0};
    set.computeLengthHistogram();
    set.computeFaHistogram();
    set.computeCurvatureHistogram();
    set.allocateColorArray();
    set.center = {0.5f, 1.0f, 0.5f};
    set.scale = 0.7f;
    set.illumination.initialised = 1;
    set.illumination.diffuseTexture = 7;
    return set;
}

TEST(AtlasSet, ClearAtlasEmptiesEverythingButTheFrame) {
    FiberSet set = filledAtlas();
    const auto boundsMin = set.boundsMin, boundsMax = set.boundsMax;
    clearAtlas(set);
    EXPECT_EQ(set.fiberCount(), 0);
    EXPECT_EQ(set.embeddingCount(), 0);
    EXPECT_EQ(set.classCount, 0);
    EXPECT_TRUE(set.labels.empty() && set.selected.empty() && set.previousSelection.empty() &&
                set.visible.empty() && set.passesFilter.empty());
    EXPECT_TRUE(set.closestPointDistances.empty() && set.profileDistances.empty() && set.faDistances.empty());
    EXPECT_FALSE(set.combinedDistances.has_value());
    EXPECT_TRUE(set.linkageTable.empty() && set.classCurves.empty() && set.classCurveEmbedding.empty());
    EXPECT_TRUE(set.embedding3D.empty() && set.abstractIndex.empty());
    EXPECT_TRUE(set.originalFibers.empty() && set.abstractFibers.empty() &&
                set.originalClosestPointDistances.empty() && set.abstractClosestPointDistances.empty());
    EXPECT_TRUE(set.firstVertex.empty() && set.vertexCounts.empty() && set.vertexArray.empty() &&
                set.colorArray.empty());
    EXPECT_EQ(set.abstractionAvailable, 0);
    EXPECT_EQ(set.abstractShown, 0);
    EXPECT_EQ(set.lengthMin, 0.0f);
    EXPECT_EQ(set.lengthMax, 0.0f);
    for (const auto* h : {&set.lengthHistogram, &set.faHistogram, &set.curvatureHistogram}) {
        ASSERT_EQ(h->size(), 50u);
        for (float v : *h) EXPECT_EQ(v, 0.0f);
    }
    EXPECT_EQ(set.lengthBinEdges.size(), 51u);
    // Left as they were.
    EXPECT_EQ(set.center, (std::array<float, 3>{0.5f, 1.0f, 0.5f}));
    EXPECT_EQ(set.scale, 0.7f);
    EXPECT_EQ(set.boundsMin, boundsMin);
    EXPECT_EQ(set.boundsMax, boundsMax);
    EXPECT_EQ(set.distancesValid, 1);
    EXPECT_EQ(set.embeddingLoaded, 1);
    EXPECT_EQ(set.illumination.diffuseTexture, 7u);
}

TEST(AtlasSet, ShowSharesTheLeftFrameAndTwiceLeavesTheOverlayOff) {
    Workspace ws;
    ws.rightSet = filledAtlas();
    // No left set yet: nothing to share, nothing changes.
    EXPECT_FALSE(toggleAtlasOverlay(ws));
    EXPECT_EQ(ws.atlasOverlay, 0);
    EXPECT_EQ(ws.rightSet.scale, 0.7f);

    ws.leftSet = setOf({lineFiber({{10, 10, 10}, {20, 10, 10}})});
    ws.leftSet.computeNormalisation();
    EXPECT_TRUE(toggleAtlasOverlay(ws));
    EXPECT_EQ(ws.atlasOverlay, 1);
    EXPECT_EQ(ws.rightSet.center, ws.leftSet.center);
    EXPECT_EQ(ws.rightSet.scale, ws.leftSet.scale);
    ws.rightSet.scale = 3.0f;
    EXPECT_TRUE(toggleAtlasOverlay(ws));
    EXPECT_EQ(ws.atlasOverlay, 0);
    EXPECT_EQ(ws.rightSet.scale, ws.leftSet.scale);
    EXPECT_EQ(ws.rightSet.center, ws.leftSet.center);
    // An empty atlas takes the frame too.
    clearAtlas(ws.rightSet);
    EXPECT_TRUE(toggleAtlasOverlay(ws));
    EXPECT_EQ(ws.atlasOverlay, 1);
}

}  // namespace
}  // namespace vardel
