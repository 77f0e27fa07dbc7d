#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "workspace/camera.h"
#include "workspace/layout.h"
#include "workspace/mouse.h"

namespace vardel {
namespace {

using B = ButtonState;
using M = MouseMessage;

// 1000 x 800: 3D (0,0)-(400,800), 2D (400,200)-(1000,800), widgets along the
// bottom of the 2D column. Client points below are y-down.
Workspace twoViews() {
    Workspace ws;
    computeLayout(ws, 1000, 800);
    return ws;
}
constexpr int k3D[] = {200, 400};
constexpr int k2D[] = {700, 300};
constexpr int kLengthWidget[] = {500, 700};
constexpr int kFaWidget[] = {700, 700};
constexpr int kCurvatureWidget[] = {900, 700};

// 1200 x 800: Left 3D x 0..435, Left 2D above Right 2D in x 435..765,
// Right 3D x 765..1200; everything above y' = 145 except the cells.
Workspace fourViews() {
    Workspace ws;
    ws.fourViewLayout = 1;
    computeLayout(ws, 1200, 800);
    return ws;
}

MouseEvent ev(M message, int x, int y, B buttons = B::None, int delta = 0) {
    return {message, x, y, buttons, delta};
}

// Records every hand-off in the order the navigation code makes them.
struct Recorder {
    std::vector<std::string> log;
    MouseHandoffs hooks() {
        MouseHandoffs h;
        h.onLeftButtonDown = [this](Workspace&, int x, int y) { add("down", x, y); };
        h.onLeftButtonUp = [this](Workspace&, int x, int y) { add("up", x, y); };
        h.onMouseMove = [this](Workspace&, int x, int y) { add("move", x, y); };
        h.onPointerLeave = [this](Workspace&) { log.push_back("leave"); };
        h.dragFilterWidget = [this](Workspace&, Region r, float dx, ButtonState b) {
            log.push_back("drag " + std::to_string(int(r)) + " " + std::to_string(int(dx)) + " " +
                          std::to_string(int(b)));
        };
        h.applyRangeFilters = [this](Workspace&) { log.push_back("apply"); };
        return h;
    }
    void add(const char* what, int x, int y) {
        log.push_back(std::string(what) + " " + std::to_string(x) + " " + std::to_string(y));
    }
};

bool sameRotation(const ViewCamera& a, const ViewCamera& b) {
    return a.currentRotation == b.currentRotation && a.lastRotation == b.lastRotation &&
           a.transform == b.transform;
}
bool sameZoomPan(const ViewCamera& a, const ViewCamera& b) {
    return a.zoom3D == b.zoom3D && a.pan3DX == b.pan3DX && a.pan3DY == b.pan3DY &&
           a.zoom2D == b.zoom2D && a.pan2DX == b.pan2DX && a.pan2DY == b.pan2DY;
}

TEST(HitTest, RegionsWithFlippedYAndSharedEdgesGoingToTheFirstTested) {
    const struct {
        const char* name;
        bool four;
        int x, y;
        Region expected;
    } kCases[] = {
        {"3D", false, 200, 400, Region3D},
        {"2D", false, 700, 300, Region2D},
        {"length widget at the bottom", false, 500, 700, RegionLengthWidget},
        {"FA widget", false, 700, 700, RegionFaWidget},
        {"curvature widget", false, 900, 700, RegionCurvatureWidget},
        {"edge 3D/2D", false, 400, 100, Region3D},
        {"edge 3D/length widget", false, 400, 700, Region3D},
        {"edge 2D/widget row", false, 700, 600, Region2D},
        {"edge between widgets", false, 600, 700, RegionLengthWidget},
        {"top-left corner", false, 0, 0, Region3D},
        {"bottom-right corner", false, 1000, 800, RegionCurvatureWidget},
        {"right of the window", false, 1001, 300, RegionNone},
        {"below the window", false, 200, 801, RegionNone},
        {"left 3D", true, 200, 300, RegionLeft3D},
        {"left 2D at the top", true, 600, 100, RegionLeft2D},
        {"right 2D below it", true, 600, 500, RegionRight2D},
        {"right 3D", true, 1000, 300, RegionRight3D},
        {"edge left 3D/left 2D", true, 435, 100, RegionLeft3D},
        {"edge left 2D/right 2D", true, 600, 330, RegionLeft2D},
        {"edge left 2D/right 3D", true, 765, 100, RegionLeft2D},
        {"edge right 3D/right 2D", true, 765, 500, RegionRight3D},
        {"a widget cell is no region", true, 100, 750, RegionNone},
        {"empty middle of the bottom row", true, 600, 750, RegionNone},
    };
    const Workspace two = twoViews();
    const Workspace four = fourViews();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hitTest(c.four ? four : two, c.x, c.y), c.expected);
    }
}

TEST(Mouse, RedrawAfterLeftButtonMovesAndWheelOnly) {
    const struct {
        M message;
        bool redraw;
    } kCases[] = {
        {M::LeftPress, true},    {M::LeftRelease, true},    {M::Move, true},
        {M::Wheel, true},        {M::MiddlePress, false},   {M::MiddleRelease, false},
        {M::RightPress, false},  {M::Leave, true},
    };
    for (bool four : {false, true}) {
        for (bool locked : {false, true}) {
            for (const auto& c : kCases) {
                SCOPED_TRACE(std::to_string(int(c.message)) + (four ? " four" : " two") +
                             (locked ? " locked" : ""));
                Workspace ws = four ? fourViews() : twoViews();
                ws.cameraLocked = locked;
                EXPECT_EQ(handleMouse(ws, ev(c.message, 200, 400, B::Left, 120)), c.redraw);
            }
        }
    }
}

TEST(Mouse, HandoffsHappenWhereTheGestureBelongsToSelectionOrWidgets) {
    const auto& [wx, wy] = kFaWidget;
    const struct {
        const char* name;
        bool four;
        bool locked;
        std::vector<MouseEvent> events;
        std::vector<std::string> expected;
        int dragRegionAfter;
    } kCases[] = {
        {"unlocked left drag in 3D stays with the camera", false, false,
         {ev(M::LeftPress, 200, 400), ev(M::Move, 210, 400, B::Left)},
         {}, Region3D},
        {"locked left press in 3D and 2D goes to the selection", false, true,
         {ev(M::LeftPress, 200, 400), ev(M::LeftPress, 700, 300)},
         {"down 200 400", "down 700 300"}, RegionNone},
        {"locked moves go to the selection", false, true,
         {ev(M::Move, 200, 400, B::None), ev(M::Move, 210, 400, B::Left)},
         {"move 200 400", "move 210 400"}, RegionNone},
        {"leaving the view goes to the selection, locked or not", false, false,
         {ev(M::Move, 200, 400, B::None), ev(M::Leave, 0, 0)},
         {"leave"}, RegionNone},
        {"every left release goes to the selection first", false, false,
         {ev(M::LeftPress, 200, 400), ev(M::LeftRelease, 250, 410)},
         {"up 250 410"}, RegionNone},
        {"left widget drag moves by dx and applies the filters", false, false,
         {ev(M::LeftPress, wx, wy), ev(M::Move, wx + 10, wy, B::Left),
          ev(M::Move, wx + 4, wy + 50, B::Left)},
         {"drag 4 10 1", "apply", "drag 4 -6 1", "apply"}, RegionFaWidget},
        {"locked widget drag also feeds the selection's move", false, true,
         {ev(M::LeftPress, wx, wy), ev(M::Move, wx - 3, wy, B::Left)},
         {"drag 4 -3 1", "apply", "move 697 700"}, RegionFaWidget},
        {"right press starts an upper-bound drag", false, false,
         {ev(M::RightPress, 900, 700), ev(M::Move, 905, 700, B::Right)},
         {"drag 5 5 2", "apply"}, RegionCurvatureWidget},
        {"right press outside the widgets does nothing", false, false,
         {ev(M::RightPress, 200, 400), ev(M::Move, 205, 400, B::Right)},
         {}, RegionNone},
        {"four views never select nor drag widgets", true, true,
         {ev(M::LeftPress, 200, 300), ev(M::Move, 210, 300, B::Left),
          ev(M::RightPress, 100, 750), ev(M::Move, 110, 750, B::Right),
          ev(M::LeftRelease, 210, 300)},
         {}, RegionNone},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Workspace ws = c.four ? fourViews() : twoViews();
        ws.cameraLocked = c.locked;
        Recorder rec;
        const MouseHandoffs hooks = rec.hooks();
        for (const auto& e : c.events) handleMouse(ws, e, hooks);
        EXPECT_EQ(rec.log, c.expected);
        EXPECT_EQ(ws.dragRegion, c.dragRegionAfter);
    }
}

TEST(Mouse, EmptyHandoffsAreSkipped) {
    Workspace ws = twoViews();
    ws.cameraLocked = 1;
    for (const auto& e : {ev(M::LeftPress, 700, 700), ev(M::Move, 710, 700, B::Left),
                          ev(M::LeftPress, 200, 400), ev(M::LeftRelease, 200, 400), ev(M::Leave, 0, 0)})
        EXPECT_TRUE(handleMouse(ws, e));
    EXPECT_EQ(ws.dragRegion, RegionNone);
}

TEST(Mouse, LeftPressIn3DStartsARotationAndIn2DEndsAnyDrag) {
    Workspace ws = twoViews();
    const Mat3 turned{0, 1, 0, -1, 0, 0, 0, 0, 1};
    ws.camera.currentRotation = turned;
    handleLeftPress(ws, 200, 400);
    EXPECT_EQ(ws.dragRegion, Region3D);
    EXPECT_EQ(ws.camera.lastRotation, turned);
    EXPECT_EQ(ws.mousePoint.x, 200.0f);
    EXPECT_EQ(ws.mousePoint.y, 400.0f);
    EXPECT_NEAR(ws.camera.arcStart.z, 1.0f, 1e-4f);  // (200, 400) is the centre of 3D

    handleMouseMove(ws, 399, 400, B::Left);  // to the right edge: half a turn about y
    EXPECT_NEAR(ws.camera.currentRotation[0], 0.0f, 1e-2f);
    EXPECT_NEAR(ws.camera.currentRotation[3], 1.0f, 1e-2f);  // (-1,0,0) -> (1,0,0)

    handleLeftPress(ws, 700, 300);
    EXPECT_EQ(ws.dragRegion, RegionNone);
    const Mat3 afterPress = ws.camera.currentRotation;
    handleMouseMove(ws, 800, 300, B::Left);
    EXPECT_EQ(ws.camera.currentRotation, afterPress);
}

TEST(Mouse, MovesRecordThePointerOverThe3DAnd2DViewports) {
    Workspace ws = twoViews();
    handleMouseMove(ws, 150, 20, B::None);
    EXPECT_EQ(ws.pointer3D.x, 150.0f);
    EXPECT_EQ(ws.pointer3D.y, 20.0f);
    handleMouseMove(ws, 650, 30, B::None);
    EXPECT_EQ(ws.pointer2D.x, 650.0f);
    EXPECT_EQ(ws.pointer2D.y, 30.0f);
    EXPECT_EQ(ws.pointer3D.x, 150.0f);
    handleMouseMove(ws, 500, 700, B::None);  // over a widget: neither changes
    EXPECT_EQ(ws.pointer2D.x, 650.0f);
    EXPECT_EQ(ws.pointer3D.x, 150.0f);

    Workspace four = fourViews();
    handleMouseMove(four, 200, 300, B::None);
    handleMouseMove(four, 600, 100, B::None);
    EXPECT_EQ(four.pointer3D.x, 0.0f);
    EXPECT_EQ(four.pointer2D.x, 0.0f);
}

TEST(Mouse, MiddleDragPansTheViewportItBeganIn) {
    Workspace ws = twoViews();
    handleMiddlePress(ws, 200, 400);
    EXPECT_EQ(ws.dragRegion, Region3D);
    handleMouseMove(ws, 500, 460, B::Middle);  // leaving the 3D viewport still pans it
    EXPECT_EQ(ws.camera.pan3DX, 1.0f);
    EXPECT_EQ(ws.camera.pan3DY, -60.0f / 300.0f);
    EXPECT_EQ(ws.camera.pan2DX, 0.0f);
    handleMiddleRelease(ws, 500, 460);
    EXPECT_EQ(ws.dragRegion, RegionNone);
    handleMouseMove(ws, 800, 460, B::Middle);
    EXPECT_EQ(ws.camera.pan3DX, 1.0f);

    handleMiddlePress(ws, 700, 300);
    handleMouseMove(ws, 640, 330, B::Middle);
    EXPECT_EQ(ws.camera.pan2DX, -60.0f / 300.0f);
    EXPECT_EQ(ws.camera.pan2DY, -30.0f / 300.0f);
    EXPECT_EQ(ws.camera.pan3DX, 1.0f);

    ws.dragRegion = RegionFaWidget;
    handleMiddlePress(ws, 500, 700);  // not a viewport: ends any drag
    EXPECT_EQ(ws.dragRegion, RegionNone);
}

TEST(Mouse, ButtonStateIsComparedAsAWhole) {
    for (B extra : {B::Shift, B::Control, B::Right, B::Middle}) {
        SCOPED_TRACE(int(extra));
        Workspace ws = twoViews();
        const Workspace before = ws;
        handleLeftPress(ws, 200, 400);
        handleMouseMove(ws, 300, 300, B::Left | extra);
        EXPECT_EQ(ws.camera.currentRotation, kIdentity3);
        handleMiddlePress(ws, 200, 400);
        handleMouseMove(ws, 300, 300, (extra == B::Middle ? B::Left : extra) | B::Middle);
        EXPECT_TRUE(sameZoomPan(ws.camera, before.camera));
    }
}

TEST(Mouse, WheelZoomsThe3DOr2DViewportUnderThePointer) {
    Workspace ws = twoViews();
    handleMouseWheel(ws, 700, 300, 120);
    EXPECT_FLOAT_EQ(ws.camera.zoom2D, 1.1f);
    handleMouseWheel(ws, 700, 300, -120);
    EXPECT_FLOAT_EQ(ws.camera.zoom2D, 1.0f);
    handleMouseWheel(ws, 200, 400, 240);
    EXPECT_FLOAT_EQ(ws.camera.zoom3D, 2.2f);
    handleMouseWheel(ws, 200, 400, 0);
    EXPECT_FLOAT_EQ(ws.camera.zoom3D, 2.2f);
    handleMouseWheel(ws, 500, 700, 120);  // over a widget
    EXPECT_FLOAT_EQ(ws.camera.zoom3D, 2.2f);
    EXPECT_FLOAT_EQ(ws.camera.zoom2D, 1.0f);
}

TEST(Mouse, LockedCameraIgnoresWheelAndMiddleButKeepsWidgetDrags) {
    Workspace ws = twoViews();
    ws.cameraLocked = 1;
    const Workspace before = ws;
    handleMouseWheel(ws, 200, 400, 120);
    handleMouseWheel(ws, 700, 300, -120);
    handleMiddlePress(ws, 200, 400);
    EXPECT_EQ(ws.dragRegion, RegionNone);
    handleMouseMove(ws, 400, 500, B::Middle);
    ws.dragRegion = RegionLengthWidget;
    handleMiddlePress(ws, 700, 300);  // does not even end a widget drag
    EXPECT_EQ(ws.dragRegion, RegionLengthWidget);
    handleLeftPress(ws, 200, 400);  // selection's, not a rotation
    handleMouseMove(ws, 300, 400, B::Left);
    EXPECT_EQ(ws.pointer3D.x, 300.0f);  // the magnifier still follows the pointer
    EXPECT_TRUE(sameZoomPan(ws.camera, before.camera));
    EXPECT_TRUE(sameRotation(ws.camera, before.camera));

    for (auto press : {+[](Workspace& w, int x, int y) { return handleRightPress(w, x, y); },
                       +[](Workspace& w, int x, int y) { return handleLeftPress(w, x, y); }}) {
        ws.dragRegion = RegionNone;
        press(ws, 900, 700);
        EXPECT_EQ(ws.dragRegion, RegionCurvatureWidget);
        EXPECT_EQ(ws.mousePoint.x, 900.0f);
    }
}

TEST(Mouse, RightWidgetDragLastsUntilALeftOrMiddleRelease) {
    for (M release : {M::LeftRelease, M::MiddleRelease}) {
        SCOPED_TRACE(int(release));
        Workspace ws = twoViews();
        Recorder rec;
        const MouseHandoffs hooks = rec.hooks();
        handleRightPress(ws, 500, 700);
        handleMouseMove(ws, 520, 700, B::Right, hooks);
        handleMouseMove(ws, 530, 700, B::None, hooks);  // button already up: no release message
        EXPECT_EQ(ws.dragRegion, RegionLengthWidget);
        handleMouse(ws, ev(release, 530, 700), hooks);
        EXPECT_EQ(ws.dragRegion, RegionNone);
        rec.log.erase(std::remove(rec.log.begin(), rec.log.end(), "up 530 700"), rec.log.end());
        handleMouseMove(ws, 560, 700, B::Right, hooks);
        EXPECT_EQ(rec.log, (std::vector<std::string>{"drag 3 20 2", "apply", "drag 3 10 0", "apply"}));
    }
}

TEST(Mouse, FourViewsTurnTheirOwnCamerasFromTheViewportOrigin) {
    const struct {
        const char* name;
        int originX;
        Region region;
        ViewCamera Workspace::*turned;
        ViewCamera Workspace::*untouched;
    } kCases[] = {
        {"left", 0, RegionLeft3D, &Workspace::leftCamera, &Workspace::rightCamera},
        {"right", 765, RegionRight3D, &Workspace::rightCamera, &Workspace::leftCamera},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Workspace ws = fourViews();
        ws.cameraLocked = 1;  // not consulted in this layout
        const Workspace before = ws;
        // The 3D viewports are 435 x 655: the sphere centre lies 217 pixels
        // from their left edge and 327 from the top.
        EXPECT_TRUE(handleLeftPress(ws, c.originX + 217, 327));
        EXPECT_EQ(ws.dragRegion, c.region);
        EXPECT_EQ(ws.mousePoint.x, 217.0f);
        EXPECT_NEAR(ws.camera.arcStart.z, 1.0f, 1e-4f);
        handleMouseMove(ws, c.originX + 434, 327, B::Left);
        const Mat3& r = (ws.*c.turned).currentRotation;
        EXPECT_NEAR(r[0], -1.0f, 1e-3f);
        EXPECT_NEAR(r[8], -1.0f, 1e-3f);
        EXPECT_EQ((ws.*c.turned).transform[0], r[0]);
        EXPECT_TRUE(sameRotation(ws.*c.untouched, before.*c.untouched));
        EXPECT_TRUE(sameRotation(ws.camera, before.camera));
        handleLeftRelease(ws, 0, 0);
        EXPECT_EQ(ws.dragRegion, RegionNone);
    }
}

TEST(Mouse, FourViewsPanAndZoomTheCameraOfTheRegion) {
    const struct {
        const char* name;
        int x, y;
        ViewCamera Workspace::*camera;
        float ViewCamera::*panX;
        float ViewCamera::*panY;
        float ViewCamera::*zoom;
    } kCases[] = {
        {"left 3D", 200, 300, &Workspace::leftCamera, &ViewCamera::pan3DX, &ViewCamera::pan3DY,
         &ViewCamera::zoom3D},
        {"left 2D", 600, 100, &Workspace::leftCamera, &ViewCamera::pan2DX, &ViewCamera::pan2DY,
         &ViewCamera::zoom2D},
        {"right 3D", 1000, 300, &Workspace::rightCamera, &ViewCamera::pan3DX,
         &ViewCamera::pan3DY, &ViewCamera::zoom3D},
        {"right 2D", 600, 500, &Workspace::rightCamera, &ViewCamera::pan2DX, &ViewCamera::pan2DY,
         &ViewCamera::zoom2D},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Workspace ws = fourViews();
        ws.cameraLocked = 1;
        const Workspace before = ws;
        EXPECT_FALSE(handleMiddlePress(ws, c.x, c.y));
        handleMouseMove(ws, c.x + 30, c.y + 60, B::Middle);
        handleMouseWheel(ws, c.x, c.y, 240);
        ViewCamera expected = before.*c.camera;
        expected.*c.panX = 30.0f / 300.0f;
        expected.*c.panY = -60.0f / 300.0f;
        expected.*c.zoom = 2.2f;
        EXPECT_TRUE(sameZoomPan(ws.*c.camera, expected));
        EXPECT_TRUE(sameZoomPan(ws.camera, before.camera));
        ViewCamera Workspace::*other =
            c.camera == &Workspace::leftCamera ? &Workspace::rightCamera : &Workspace::leftCamera;
        EXPECT_TRUE(sameZoomPan(ws.*other, before.*other));
    }
}

TEST(Mouse, FourViewsIgnoreLeftPressOutsideThe3DViewportsAndTheRightButton) {
    Workspace ws = fourViews();
    ws.dragRegion = RegionRight2D;
    handleLeftPress(ws, 600, 100);  // Left 2D
    EXPECT_EQ(ws.dragRegion, RegionRight2D);
    handleRightPress(ws, 200, 300);
    EXPECT_EQ(ws.dragRegion, RegionRight2D);
    handleMiddlePress(ws, 600, 750);  // empty bottom middle
    EXPECT_EQ(ws.dragRegion, RegionNone);
    handleMouseMove(ws, 620, 760, B::Middle);
    const Workspace untouched = fourViews();
    EXPECT_TRUE(sameZoomPan(ws.leftCamera, untouched.leftCamera));
    EXPECT_TRUE(sameZoomPan(ws.rightCamera, untouched.rightCamera));
}

}  // namespace
}  // namespace vardel
