#include "workspace/mouse.h"

#include <utility>

#include "workspace/camera.h"

namespace vardel {

namespace {

bool contains(const Viewport& r, int x, int y) {
    return r.x0 <= x && x <= r.x1 && r.y0 <= y && y <= r.y1;
}

bool isWidget(int region) {
    return region == RegionLengthWidget || region == RegionFaWidget ||
           region == RegionCurvatureWidget;
}

Point2 at(int x, int y) { return {static_cast<float>(x), static_cast<float>(y)}; }

template <typename F, typename... Args>
void call(const F& hook, Args&&... args) {
    if (hook) hook(std::forward<Args>(args)...);
}

int left3DOrigin(const Workspace& ws) { return ws.fourViewRects[RectLeft3D].x0; }
int right3DOrigin(const Workspace& ws) { return ws.fourViewRects[RectRight3D].x0; }

void moveTwoViews(Workspace& ws, int x, int y, ButtonState buttons, const MouseHandoffs& h) {
    const Region r = hitTest(ws, x, y);
    if (r == Region3D) ws.pointer3D = at(x, y);
    if (r == Region2D) {
        ws.pointer2D = at(x, y);
        ws.pointer2DMoved = 1;
    }

    if (isWidget(ws.dragRegion)) {
        const float dx = static_cast<float>(x) - ws.mousePoint.x;
        call(h.dragFilterWidget, ws, static_cast<Region>(ws.dragRegion), dx, buttons);
        ws.mousePoint = at(x, y);
        call(h.applyRangeFilters, ws);
    }

    if (ws.cameraLocked) {
        call(h.onMouseMove, ws, x, y);
        return;
    }
    if (buttons == ButtonState::Left) {
        if (ws.dragRegion == Region3D) stepRotation(ws, ws.camera, x, y);
    } else if (buttons == ButtonState::Middle) {
        if (ws.dragRegion == Region3D)
            panStep(ws.mousePoint, ws.camera.pan3DX, ws.camera.pan3DY, x, y);
        else if (ws.dragRegion == Region2D)
            panStep(ws.mousePoint, ws.camera.pan2DX, ws.camera.pan2DY, x, y);
    }
}

void moveFourViews(Workspace& ws, int x, int y, ButtonState buttons) {
    const bool left = buttons == ButtonState::Left;
    const bool middle = buttons == ButtonState::Middle;
    switch (ws.dragRegion) {
    case RegionLeft3D:
        if (left) stepRotation(ws, ws.leftCamera, x - left3DOrigin(ws), y);
        if (middle) panStep(ws.mousePoint, ws.leftCamera.pan3DX, ws.leftCamera.pan3DY, x, y);
        break;
    case RegionLeft2D:
        if (middle) panStep(ws.mousePoint, ws.leftCamera.pan2DX, ws.leftCamera.pan2DY, x, y);
        break;
    case RegionRight3D:
        if (left) stepRotation(ws, ws.rightCamera, x - right3DOrigin(ws), y);
        if (middle) panStep(ws.mousePoint, ws.rightCamera.pan3DX, ws.rightCamera.pan3DY, x, y);
        break;
    case RegionRight2D:
        if (middle) panStep(ws.mousePoint, ws.rightCamera.pan2DX, ws.rightCamera.pan2DY, x, y);
        break;
    default:
        break;
    }
}

}  // namespace

Region hitTest(const Workspace& ws, int x, int y) {
    const int yUp = ws.viewHeight - y;
    if (ws.fourViewLayout) {
        constexpr std::pair<FourViewRect, Region> kOrder[] = {
            {RectLeft3D, RegionLeft3D}, {RectLeft2D, RegionLeft2D},
            {RectRight3D, RegionRight3D}, {RectRight2D, RegionRight2D}};
        for (const auto& [rect, region] : kOrder)
            if (contains(ws.fourViewRects[rect], x, yUp)) return region;
        return RegionNone;
    }
    constexpr std::pair<TwoViewRect, Region> kOrder[] = {
        {Rect3D, Region3D}, {Rect2D, Region2D}, {RectLengthWidget, RegionLengthWidget},
        {RectFaWidget, RegionFaWidget}, {RectCurvatureWidget, RegionCurvatureWidget}};
    for (const auto& [rect, region] : kOrder)
        if (contains(ws.twoViewRects[rect], x, yUp)) return region;
    return RegionNone;
}

bool handleLeftPress(Workspace& ws, int x, int y, const MouseHandoffs& h) {
    const Region r = hitTest(ws, x, y);
    if (ws.fourViewLayout) {
        if (r == RegionLeft3D) {
            ws.dragRegion = r;
            startRotation(ws, ws.leftCamera, x - left3DOrigin(ws), y);
        } else if (r == RegionRight3D) {
            ws.dragRegion = r;
            startRotation(ws, ws.rightCamera, x - right3DOrigin(ws), y);
        }
        return true;
    }
    if (r == Region3D || r == Region2D) {
        if (ws.cameraLocked) {
            call(h.onLeftButtonDown, ws, x, y);
        } else if (r == Region3D) {
            ws.dragRegion = r;
            startRotation(ws, ws.camera, x, y);
        } else {
            ws.dragRegion = RegionNone;
        }
    } else if (isWidget(r)) {
        ws.dragRegion = r;
        ws.mousePoint = at(x, y);
        call(h.beginFilterDrag, ws, r);
    }
    return true;
}

bool handleLeftRelease(Workspace& ws, int x, int y, const MouseHandoffs& h) {
    if (!ws.fourViewLayout) call(h.onLeftButtonUp, ws, x, y);
    ws.dragRegion = RegionNone;
    return true;
}

bool handleMiddlePress(Workspace& ws, int x, int y) {
    const Region r = hitTest(ws, x, y);
    if (ws.fourViewLayout) {
        if (r == RegionLeft3D || r == RegionLeft2D || r == RegionRight3D || r == RegionRight2D) {
            ws.dragRegion = r;
            ws.mousePoint = at(x, y);
        } else {
            ws.dragRegion = RegionNone;
        }
        return false;
    }
    if (ws.cameraLocked) return false;
    if (r == Region3D || r == Region2D) {
        ws.dragRegion = r;
        ws.mousePoint = at(x, y);
    } else {
        ws.dragRegion = RegionNone;
    }
    return false;
}

bool handleMiddleRelease(Workspace& ws, int, int) {
    ws.dragRegion = RegionNone;
    return false;
}

bool handleRightPress(Workspace& ws, int x, int y, const MouseHandoffs& h) {
    if (ws.fourViewLayout) return false;
    const Region r = hitTest(ws, x, y);
    if (isWidget(r)) {
        ws.dragRegion = r;
        ws.mousePoint = at(x, y);
        call(h.beginFilterDrag, ws, r);
    }
    return false;
}

bool handleMouseMove(Workspace& ws, int x, int y, ButtonState buttons, const MouseHandoffs& h) {
    if (ws.fourViewLayout)
        moveFourViews(ws, x, y, buttons);
    else
        moveTwoViews(ws, x, y, buttons, h);
    return true;
}

bool handleMouseWheel(Workspace& ws, int x, int y, int delta) {
    const Region r = hitTest(ws, x, y);
    if (ws.fourViewLayout) {
        switch (r) {
        case RegionLeft3D: zoomStep(ws.leftCamera.zoom3D, delta); break;
        case RegionLeft2D: zoomStep(ws.leftCamera.zoom2D, delta); break;
        case RegionRight3D: zoomStep(ws.rightCamera.zoom3D, delta); break;
        case RegionRight2D: zoomStep(ws.rightCamera.zoom2D, delta); break;
        default: break;
        }
        return true;
    }
    if (ws.cameraLocked) return true;
    if (r == Region3D) zoomStep(ws.camera.zoom3D, delta);
    if (r == Region2D) zoomStep(ws.camera.zoom2D, delta);
    return true;
}

bool handlePointerLeave(Workspace& ws, const MouseHandoffs& h) {
    call(h.onPointerLeave, ws);
    return true;
}

bool handleMouse(Workspace& ws, const MouseEvent& e, const MouseHandoffs& h) {
    switch (e.message) {
    case MouseMessage::LeftPress: return handleLeftPress(ws, e.x, e.y, h);
    case MouseMessage::LeftRelease: return handleLeftRelease(ws, e.x, e.y, h);
    case MouseMessage::MiddlePress: return handleMiddlePress(ws, e.x, e.y);
    case MouseMessage::MiddleRelease: return handleMiddleRelease(ws, e.x, e.y);
    case MouseMessage::RightPress: return handleRightPress(ws, e.x, e.y, h);
    case MouseMessage::Move: return handleMouseMove(ws, e.x, e.y, e.buttons, h);
    case MouseMessage::Wheel: return handleMouseWheel(ws, e.x, e.y, e.wheelDelta);
    case MouseMessage::Leave: return handlePointerLeave(ws, h);
    }
    return false;
}

}  // namespace vardel
