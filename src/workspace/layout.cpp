#include "workspace/layout.h"

#include <algorithm>

namespace vardel {

namespace {

// Windows far from the usual proportions would give rectangles with their
// right or top edge before their left or bottom edge; such a rectangle is
// shown as empty instead (a negative OpenGL viewport size is an error).
Viewport orderedRect(int x0, int y0, int x1, int y1) {
    return {x0, y0, std::max(x1, x0), std::max(y1, y0)};
}

// 2 / (extent - 1) pixels per unit of the rotation sphere, written as the
// program has always computed it. A 3D viewport of a single pixel or less
// has no sphere at all: dividing by its size would put infinities into the
// rotation, so its camera keeps the factors it had.
void setSphereFactors(ViewCamera& camera, const Viewport& rect, int width, int height) {
    if (width <= 200 || height <= 200) return;
    if (rect.width() <= 1 || rect.height() <= 1) return;
    camera.arcScaleX = 1.0f / (static_cast<float>(rect.width() - 1) * 0.5f);
    camera.arcScaleY = 1.0f / (static_cast<float>(rect.height() - 1) * 0.5f);
}

void layoutTwoViews(Workspace& ws, int W, int H) {
    const int q = H / 4;
    auto& r = ws.twoViewRects;
    r[Rect3D] = orderedRect(0, 0, W - 3 * q, H);
    r[Rect2D] = orderedRect(W - 3 * q, q, W, H);
    r[RectLengthWidget] = orderedRect(W - 3 * q, 0, W - 2 * q, q);
    r[RectFaWidget] = orderedRect(W - 2 * q, 0, W - q, q);
    r[RectCurvatureWidget] = orderedRect(W - q, 0, W, q);
    r[RectDtiMagnifier] = orderedRect(W - 3 * q - 128, H - 128, W - 3 * q, H);
    r[RectMdsMagnifier] = orderedRect(W - 128, H - 128, W, H);
    setSphereFactors(ws.camera, r[Rect3D], W, H);
    // The MDS magnifier looks where the pointer last was over region 2;
    // before it has been there, it looks at the middle of the 2D view.
    if (!ws.pointer2DMoved) {
        const Viewport& v = r[Rect2D];
        ws.pointer2D = {static_cast<float>(v.x0 + v.x1) * 0.5f,
                        static_cast<float>(H) - static_cast<float>(v.y0 + v.y1) * 0.5f};
    }
}

void layoutFourViews(Workspace& ws, int W, int H) {
    // A window less than half as wide as it is high makes u zero or negative;
    // one pixel keeps every column in its place.
    const int u = std::max((2 * W - H) / 11, 1);
    const int X = W - 6 * u;
    auto& r = ws.fourViewRects;
    r[RectLeft3D] = orderedRect(0, u, 3 * u, H);
    r[RectLeft2D] = orderedRect(3 * u, H - X, W - 3 * u, H);
    r[RectLeftCell1] = orderedRect(0, 0, u, u);
    r[RectLeftCell2] = orderedRect(u, 0, 2 * u, u);
    r[RectLeftCell3] = orderedRect(2 * u, 0, 3 * u, u);
    r[RectRight3D] = orderedRect(W - 3 * u, u, W, H);
    r[RectRight2D] = orderedRect(3 * u, H - 2 * X, W - 3 * u, H - X);
    r[RectRightCell1] = orderedRect(W - 3 * u, 0, W - 2 * u, u);
    r[RectRightCell2] = orderedRect(W - 2 * u, 0, W - u, u);
    r[RectRightCell3] = orderedRect(W - u, 0, W, u);
    setSphereFactors(ws.leftCamera, r[RectLeft3D], W, H);
    setSphereFactors(ws.rightCamera, r[RectRight3D], W, H);
}

}  // namespace

void computeLayout(Workspace& ws, int width, int height) {
    ws.viewWidth = width;
    ws.viewHeight = height;
    if (ws.fourViewLayout)
        layoutFourViews(ws, width, height);
    else
        layoutTwoViews(ws, width, height);
}

}  // namespace vardel
