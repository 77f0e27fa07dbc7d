#include <gtest/gtest.h>

#include <vector>

#include "workspace/filter_widget_drag.h"
#include "workspace/layout.h"
#include "workspace/mouse.h"

namespace vardel {
namespace {

using B = ButtonState;
using M = MouseMessage;

// The hand-offs the view makes for the widgets.
MouseHandoffs widgetHandoffs() {
    MouseHandoffs h;
    h.dragFilterWidget = dragFilterWidget;
    h.applyRangeFilters = [](Workspace& ws) { applyRangeFilters(ws); };
    return h;
}

// 1000 x 800: the length, FA and curvature widgets are centred at x 500,
// 700 and 900, y 700 (y downwards).
Workspace withFibers() {
    Workspace ws;
    computeLayout(ws, 1000, 800);
    const float fa[] = {0.2f, 0.4f, 0.6f, 0.8f};
    const float length[] = {10.0f, 20.0f, 30.0f, 40.0f};
    for (int i = 0; i < 4; ++i) {
        Fiber f;
        f.meanFA = fa[i];
        f.length = length[i];
        f.meanCurvature = 0.1f * static_cast<float>(i + 1);
        ws.leftSet.fibers.push_back(f);
    }
    ws.leftSet.resetFiberFlags();
    ws.leftSet.computeLengthHistogram();
    ws.leftSet.computeFaHistogram();
    ws.leftSet.computeCurvatureHistogram();
    return ws;
}

void run(Workspace& ws, const std::vector<MouseEvent>& events) {
    const MouseHandoffs h = widgetHandoffs();
    for (const MouseEvent& e : events) {
        MouseEvent copy = e;
        handleMouse(ws, copy, h);
    }
}

MouseEvent ev(M message, int x, int y, B buttons = B::None) {
    MouseEvent e;
    e.message = message;
    e.x = x;
    e.y = y;
    e.buttons = buttons;
    return e;
}

TEST(FilterWidgetDrag, LeftMovesTheLowerBoundRightTheUpperAndTheFibersFollow) {
    Workspace ws = withFibers();
    // Left drag in the FA widget by 100 pixels: lower bound 0.5.
    run(ws, {ev(M::LeftPress, 700, 700), ev(M::Move, 760, 700, B::Left), ev(M::Move, 800, 690, B::Left)});
    EXPECT_FLOAT_EQ(ws.faFilterLow, 0.5f);
    EXPECT_EQ(ws.faFilterHigh, 1.0f);
    EXPECT_EQ(ws.leftSet.passesFilter, (std::vector<uint8_t>{0, 0, 1, 1}));
    run(ws, {ev(M::LeftRelease, 800, 690)});

    // Right drag in the length widget to the left by 60 pixels: upper 0.7.
    run(ws, {ev(M::RightPress, 500, 700), ev(M::Move, 440, 700, B::Right)});
    EXPECT_FLOAT_EQ(ws.lengthFilterHigh, 0.7f);
    EXPECT_EQ(ws.lengthFilterLow, 0.0f);
    EXPECT_EQ(ws.leftSet.passesFilter, (std::vector<uint8_t>{0, 0, 1, 0}));

    // The right release has no handler: later moves keep re-applying the
    // filters with whatever button state they carry.
    ws.leftSet.passesFilter = {1, 1, 1, 1};
    run(ws, {ev(M::Move, 450, 700, B::None), ev(M::Move, 460, 700, B::Left | B::Shift)});
    EXPECT_FLOAT_EQ(ws.lengthFilterHigh, 0.7f);
    EXPECT_EQ(ws.leftSet.passesFilter, (std::vector<uint8_t>{0, 0, 1, 0}));
}

TEST(FilterWidgetDrag, BoundsStopAtTheDragLimitsAndCanCross) {
    Workspace ws = withFibers();
    run(ws, {ev(M::LeftPress, 900, 700), ev(M::Move, 100, 700, B::Left)});
    EXPECT_EQ(ws.curvatureFilterLow, -0.01f);
    run(ws, {ev(M::LeftRelease, 100, 700), ev(M::RightPress, 900, 700), ev(M::Move, 999, 700, B::Right)});
    EXPECT_EQ(ws.curvatureFilterHigh, 1.01f);
    EXPECT_EQ(ws.leftSet.passesFilter, (std::vector<uint8_t>{1, 1, 1, 1}));

    // The FA lower bound dragged past the upper one removes every fiber.
    run(ws, {ev(M::LeftRelease, 999, 700), ev(M::LeftPress, 700, 700), ev(M::Move, 950, 700, B::Left)});
    EXPECT_FLOAT_EQ(ws.faFilterLow, 1.25f);
    EXPECT_EQ(ws.leftSet.passesFilter, (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(FilterWidgetDrag, OnlyTheWidgetRegionsMoveBounds) {
    Workspace ws = withFibers();
    dragFilterWidget(ws, Region2D, 100.0f, B::Left);
    dragFilterWidget(ws, RegionLengthWidget, 100.0f, B::Middle);
    dragFilterWidget(ws, RegionLengthWidget, 100.0f, B::Left | B::Right);
    EXPECT_EQ(ws.lengthFilterLow, 0.0f);
    EXPECT_EQ(ws.lengthFilterHigh, 1.0f);
    EXPECT_EQ(ws.faFilterLow, 0.0f);
    EXPECT_EQ(ws.curvatureFilterLow, 0.0f);
}

TEST(MagnifierPointer, StartsAtTheCentreOfThe2DViewUntilThePointerMovesThere) {
    Workspace ws;
    computeLayout(ws, 1000, 800);
    EXPECT_EQ(ws.pointer2D.x, 700.0f);
    EXPECT_EQ(ws.pointer2D.y, 300.0f);
    computeLayout(ws, 1200, 800);  // region 2: x 600..1200, y 200..800 up
    EXPECT_EQ(ws.pointer2D.x, 900.0f);
    EXPECT_EQ(ws.pointer2D.y, 300.0f);
    handleMouseMove(ws, 200, 300, B::None);  // over the 3D view
    computeLayout(ws, 1000, 800);
    EXPECT_EQ(ws.pointer2D.x, 700.0f);
    handleMouseMove(ws, 650, 250, B::None);
    computeLayout(ws, 1200, 800);
    EXPECT_EQ(ws.pointer2D.x, 650.0f);
    EXPECT_EQ(ws.pointer2D.y, 250.0f);
}

}  // namespace
}  // namespace vardel
