#include <gtest/gtest.h>

#include <random>

#include "selection/left_fiber_list.h"
#include "selection/selection_boxes.h"
#include "selection/selection_fixtures.h"
#include "support/plain_box_members.h"

namespace vardel {
namespace {

using test::flags;

// Data coordinates equal the normalised ones (centre 0, scale 1), so a box
// at the origin with half size 0.1 spans -0.1 .. 0.1 on every axis.
void boxFibers(Workspace& ws) {
    testing::fillSet(ws.leftSet,
                     {
                         {{0, 0, 0}, {0.05f, 0, 0}},                      // 0: a sample inside
                         {{-0.3f, 0.02f, 0}, {0.3f, 0.02f, 0}},           // 1: passes through, no sample inside
                         {{0.1f, 0.5f, 0}, {0.1f, 0.1f, 0}},              // 2: a sample on the box's edge
                         {{0.1f, -0.5f, 0.05f}, {0.1f, 0.5f, 0.05f}},     // 3: in the plane x = 0.1, across the face
                         {{2, 2, 2}, {3, 3, 3}},                          // 4: far away
                         {{0.5f, 0, 0}},                                  // 5: one sample outside
                         {{0.1f, 2, 2}, {0.1f, 3, 2}},                    // 6: in the plane x = 0.1, off the face
                         {{0, 0.03f, 0}, {0.3f, 0.03f, 0}},               // 7: inside, then out through x = 0.1
                     });
    ws.leftSet.center = {0.0f, 0.0f, 0.0f};
    ws.leftSet.scale = 1.0f;
}

SelectionBox boxAt(float x, float y, float z, float half) {
    SelectionBox b;
    b.centre = {x, y, z};
    b.halfSize = half;
    return b;
}

TEST(BoxMembers, SamplesFirstThenFaceCrossingsInFaceOrder) {
    Workspace ws;
    boxFibers(ws);
    // 0, 2 and 7 have a sample inside (2 on the edge, bounds included); 1
    // and 3 cross the face x = max; 6 lies in that face's plane but off the
    // face, which has no crossing point and must not count.
    EXPECT_EQ(boxMembers(ws.leftSet, boxAt(0, 0, 0, 0.1f)), (std::vector<int>{0, 2, 7, 1, 3}));
}

TEST(BoxMembers, UndoesTheNormalisationOfTheSet) {
    Workspace ws;
    boxFibers(ws);
    ws.leftSet.center = {2.5f, 2.5f, 2.5f};
    ws.leftSet.scale = 2.0f;
    // Normalised (0, 0, 0) half 0.5 is data 2.5 +- 0.25: fiber 4 passes through.
    EXPECT_EQ(boxMembers(ws.leftSet, boxAt(0, 0, 0, 0.5f)), (std::vector<int>{4}));
}

// Each fiber is tested once for all seven tests, faces skipped where the
// fiber's range misses their plane: the members, and their order, must be
// those of the pass-per-face description. Coordinates on a coarse grid put
// points on faces and segments in face planes; tiny ones put the products
// of the face test near underflow.
TEST(BoxMembers, SameAsThePassPerFaceTranscription) {
    std::mt19937 rng(11u);
    for (const float unit : {0.05f, 1e-23f}) {
        SCOPED_TRACE(unit);
        std::uniform_int_distribution<int> step(-12, 12), length(1, 9);
        std::vector<std::vector<Vec3>> lines;
        for (int i = 0; i < 400; ++i) {
            std::vector<Vec3> line;
            Vec3 p{static_cast<float>(step(rng)) * unit, static_cast<float>(step(rng)) * unit,
                   static_cast<float>(step(rng)) * unit};
            for (int k = length(rng); k > 0; --k) {
                line.push_back(p);
                const int axis = step(rng) % 3;
                const float move = static_cast<float>(step(rng) % 4) * unit;
                (axis == 0 ? p.x : axis == 1 ? p.y : p.z) += move;
            }
            lines.push_back(line);
        }
        FiberSet set;
        testing::fillSet(set, lines);
        set.center = {0.0f, 0.0f, 0.0f};
        set.scale = 0.05f / unit;  // normalised multiples of 0.05 land on the grid
        std::uniform_int_distribution<int> centre(-10, 10), half(1, 4);
        for (int k = 0; k < 200; ++k) {
            const SelectionBox box = boxAt(0.05f * static_cast<float>(centre(rng)), 0.05f * static_cast<float>(centre(rng)),
                                           0.05f * static_cast<float>(centre(rng)), 0.05f * static_cast<float>(half(rng)));
            ASSERT_EQ(boxMembers(set, box), test::plainBoxMembers(set, box)) << "box " << k;
        }
    }
}

TEST(BoxCommonFibers, OnlyFibersInEveryBox) {
    Workspace ws;
    boxFibers(ws);
    ws.selectionBoxes = {boxAt(0, 0, 0, 0.1f)};
    updateBoxMembers(ws, 0);
    EXPECT_EQ(ws.boxCommonFibers, (std::vector<int>{0, 1, 2, 3, 7})) << "one box: its members, ascending";
    ws.selectionBoxes.push_back(boxAt(0.2f, 0.02f, 0, 0.05f));
    updateBoxMembers(ws, 1);
    EXPECT_EQ(ws.boxCommonFibers, (std::vector<int>{1, 7}));
    ws.selectionBoxes.push_back(boxAt(-0.2f, 0.02f, 0, 0.05f));
    updateBoxMembers(ws, 2);
    EXPECT_EQ(ws.boxCommonFibers, (std::vector<int>{1}));
}

TEST(Boxes, ANewBoxSitsAtTheCentreInTheNextTableColour) {
    Workspace ws;
    boxFibers(ws);
    EXPECT_EQ(addBox(ws), 1);
    const SelectionBox& box = ws.selectionBoxes[0];
    EXPECT_EQ(box.halfSize, 0.02f);
    EXPECT_EQ(box.centre.x, 0.0f);
    EXPECT_EQ(packBoxColour(box.colour), 228u | (26u << 8) | (28u << 16));
    EXPECT_EQ(sliderOfHalfSize(box.halfSize, 100), 9);
    EXPECT_EQ(sliderOfCentre(box.centre.x, 200), 100);
    EXPECT_EQ(box.members, (std::vector<int>{0, 1})) << "members are computed at once";
    // Every table colour comes back exactly on the button; from the ninth box
    // on the table repeats.
    for (int k = 1; k < 9; ++k) addBox(ws);
    for (int k = 0; k < kBoxColourCount; ++k)
        EXPECT_EQ(packBoxColour(ws.selectionBoxes[static_cast<size_t>(k)].colour), classPalette().boxColourList[static_cast<size_t>(k)]);
    EXPECT_EQ(ws.selectionBoxes[8].colour, ws.selectionBoxes[0].colour);
}

struct MappingCase {
    int position, range;
    float halfSize, centre;
};

TEST(Boxes, SliderMappingsBothWays) {
    const MappingCase cases[] = {
        {0, 100, 0.001f, -0.5f}, {10, 100, 0.021f, -0.4f}, {100, 100, 0.201f, 0.5f}, {50, 100, 0.101f, 0.0f},
    };
    for (const MappingCase& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_FLOAT_EQ(halfSizeOfSlider(c.position, c.range), c.halfSize);
        EXPECT_FLOAT_EQ(centreOfSlider(c.position, c.range), c.centre);
    }
    EXPECT_EQ(centreOfSlider(100, 200), 0.0f);
    EXPECT_EQ(sliderOfCentre(-0.5f, 200), 0);
    EXPECT_EQ(sliderOfCentre(0.5f, 200), 200);
    EXPECT_EQ(sliderOfHalfSize(0.201f, 100), 100);
    EXPECT_EQ(sliderOfHalfSize(0.001f, 100), 0);
}

TEST(Boxes, EditsNeedABoxAndKeepTheirOwnFields) {
    Workspace ws;
    boxFibers(ws);
    EXPECT_FALSE(setBoxSize(ws, 0, 0.1f));
    EXPECT_FALSE(setBoxCentre(ws, 0, 0, 0, 0));
    EXPECT_FALSE(setBoxColour(ws, 0, {0, 0, 1}));
    EXPECT_FALSE(removeBox(ws, 0).has_value());
    EXPECT_TRUE(ws.selectionBoxes.empty());

    addBox(ws);
    EXPECT_TRUE(setBoxSize(ws, 0, 0.1f));
    EXPECT_EQ(ws.selectionBoxes[0].members, (std::vector<int>{0, 2, 7, 1, 3}));
    EXPECT_TRUE(setBoxCentre(ws, 0, 0.5f, 0, 0));
    EXPECT_EQ(ws.selectionBoxes[0].members, (std::vector<int>{5}));
    EXPECT_TRUE(setBoxColour(ws, 0, {0, 0, 1}));
    EXPECT_EQ(ws.selectionBoxes[0].members, (std::vector<int>{5})) << "a colour leaves the members";
    EXPECT_EQ(ws.selectionBoxes[0].colour, (std::array<float, 3>{0, 0, 1}));
}

TEST(Boxes, RemovingBoxOneOfThreeMovesTheLastDown) {
    Workspace ws;
    boxFibers(ws);
    for (float x : {0.0f, 0.2f, -0.2f}) {
        const int id = addBox(ws) - 1;
        setBoxCentre(ws, id, x, 0.02f, 0);
        setBoxSize(ws, id, 0.05f);
    }
    const std::vector<int> common = ws.boxCommonFibers;
    EXPECT_EQ(removeBox(ws, 1), 2);
    ASSERT_EQ(ws.selectionBoxes.size(), 2u);
    EXPECT_EQ(ws.selectionBoxes[1].centre.x, -0.2f);
    EXPECT_EQ(ws.boxCommonFibers, common) << "removing does not recompute the common list";
}

TEST(Boxes, ApplyAddsTheCommonFibersToTheSelectionAndCommits) {
    Workspace ws;
    boxFibers(ws);
    ws.leftSet.visible[1] = 0;  // hidden fibers can be members and selected
    ws.leftSet.selected = flags({0, 0, 0, 0, 1, 0, 0, 0});
    ws.leftSet.previousSelection = ws.leftSet.selected;
    addBox(ws);
    setBoxSize(ws, 0, 0.1f);
    addBox(ws);
    setBoxCentre(ws, 1, 0.2f, 0.02f, 0);
    EXPECT_EQ(applyBoxSelection(ws), 2);
    EXPECT_EQ(ws.leftSet.selected, flags({0, 1, 0, 0, 1, 0, 0, 1}));
    EXPECT_EQ(ws.leftSet.previousSelection, ws.leftSet.selected);

    // With no box left the earlier common list still applies.
    ws.selectionBoxes.clear();
    clearSelection(ws.leftSet);
    EXPECT_EQ(applyBoxSelection(ws), 0);
    EXPECT_EQ(ws.leftSet.selected, flags({0, 1, 0, 0, 0, 0, 0, 1}));
}

TEST(Boxes, MembershipsFollowANewFiberList) {
    Workspace ws;
    boxFibers(ws);
    followLeftFiberList(ws);
    addBox(ws);
    setBoxSize(ws, 0, 0.1f);
    EXPECT_FALSE(followLeftFiberList(ws)) << "nothing replaced";

    // A shorter list: no membership may name a fiber beyond it.
    testing::fillSet(ws.leftSet, {{{0, 0, 0}, {0.05f, 0, 0}}, {{2, 2, 2}, {3, 3, 3}}});
    ws.leftSet.center = {0.0f, 0.0f, 0.0f};
    ws.leftSet.scale = 1.0f;
    EXPECT_TRUE(followLeftFiberList(ws));
    EXPECT_EQ(ws.selectionBoxes[0].members, (std::vector<int>{0}));
    EXPECT_EQ(ws.boxCommonFibers, (std::vector<int>{0}));

    // Without boxes the old common list goes, instead of naming stale fibers.
    ws.selectionBoxes.clear();
    testing::fillSet(ws.leftSet, {{{0, 0, 0}, {1, 0, 0}}});
    EXPECT_TRUE(followLeftFiberList(ws));
    EXPECT_TRUE(ws.boxCommonFibers.empty());
}

}  // namespace
}  // namespace vardel
