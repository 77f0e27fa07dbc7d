#pragma once

#include <cstdint>
#include <functional>

#include "workspace/workspace.h"

namespace vardel {

// Buttons and modifier keys held during a pointer message. A state is
// compared as a whole: "left" means exactly {Left}, so Shift+Left or
// Left+Right is not a left drag.
enum class ButtonState : uint8_t {
    None = 0,
    Left = 0x01,
    Right = 0x02,
    Shift = 0x04,
    Control = 0x08,
    Middle = 0x10,
    X1 = 0x20,
    X2 = 0x40,
};

constexpr ButtonState operator|(ButtonState a, ButtonState b) {
    return static_cast<ButtonState>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}

// Gestures the navigation code hands to other parts of the program: the
// selection owns the left button while the camera is locked, and the filter
// widgets own drags begun in them. An empty function means nobody takes the
// gesture yet. Positions are window client pixels, y downwards.
struct MouseHandoffs {
    std::function<void(Workspace&, int x, int y)> onLeftButtonDown;
    std::function<void(Workspace&, int x, int y)> onLeftButtonUp;
    std::function<void(Workspace&, int x, int y)> onMouseMove;
    // The pointer left the view.
    std::function<void(Workspace&)> onPointerLeave;
    // Drag of the length, FA or curvature widget (`region` 3, 4 or 5) by dx
    // pixels since the last message; the button state says which bound moves.
    std::function<void(Workspace&, Region region, float dx, ButtonState buttons)> dragFilterWidget;
    std::function<void(Workspace&)> applyRangeFilters;
    // A left or right press in a filter widget (`region` 3, 4 or 5): the
    // drags that follow, until the next such press, are one gesture.
    std::function<void(Workspace&, Region region)> beginFilterDrag;
};

// The region under the client point (x, y), y downwards: regions 1-5 in the
// two-viewport layout, 6-9 in the four-viewport one (its widget cells are not
// regions), RegionNone elsewhere. Edges belong to the rectangle, so a point
// on an edge shared by two regions goes to the one tested first.
Region hitTest(const Workspace& ws, int x, int y);

// Pointer handlers of the view, with client coordinates. Each returns whether
// the view must be redrawn. There is no handler for the right-button release:
// a widget drag begun with the right button lasts until a left or middle
// release.
bool handleLeftPress(Workspace& ws, int x, int y, const MouseHandoffs& handoffs = {});
bool handleLeftRelease(Workspace& ws, int x, int y, const MouseHandoffs& handoffs = {});
bool handleMiddlePress(Workspace& ws, int x, int y);
bool handleMiddleRelease(Workspace& ws, int x, int y);
bool handleRightPress(Workspace& ws, int x, int y, const MouseHandoffs& handoffs = {});
bool handleMouseMove(Workspace& ws, int x, int y, ButtonState buttons,
                     const MouseHandoffs& handoffs = {});
// (x, y) must already be client coordinates (wheel messages arrive in screen
// coordinates).
bool handleMouseWheel(Workspace& ws, int x, int y, int delta);
// The pointer left the view: whatever it previewed there goes (the
// selection's hover preview); a drag in progress goes on.
bool handlePointerLeave(Workspace& ws, const MouseHandoffs& handoffs = {});

enum class MouseMessage { LeftPress, LeftRelease, MiddlePress, MiddleRelease, RightPress, Move, Wheel, Leave };

struct MouseEvent {
    MouseMessage message = MouseMessage::Move;
    int x = 0, y = 0;
    ButtonState buttons = ButtonState::None;  // read by Move
    int wheelDelta = 0;                       // read by Wheel
};

// Routes one event to its handler above; returns whether to redraw.
bool handleMouse(Workspace& ws, const MouseEvent& event, const MouseHandoffs& handoffs = {});

}  // namespace vardel
