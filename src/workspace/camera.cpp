#include "workspace/camera.h"

#include <cmath>

namespace vardel {

Vec3 spherePoint(const ViewCamera& camera, int px, int py) {
    const float X = static_cast<float>(px) * camera.arcScaleX - 1.0f;
    const float Y = 1.0f - static_cast<float>(py) * camera.arcScaleY;
    const float L = X * X + Y * Y;
    if (L > 1.0f) {
        const float n = 1.0f / std::sqrt(L);
        return {X * n, Y * n, 0.0f};
    }
    return {X, Y, std::sqrt(1.0f - L)};
}

Mat3 arcRotation(const Vec3& a, const Vec3& b) {
    const Vec3 p{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
    if (std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z) > 0.00001f) {
        x = p.x;
        y = p.y;
        z = p.z;
        w = a.x * b.x + a.y * b.y + a.z * b.z;
    }
    const float n = x * x + y * y + z * z + w * w;
    const float s = n > 0.0f ? 2.0f / n : 0.0f;
    Mat3 r{};
    auto at = [&r](int row, int col) -> float& { return r[col * 3 + row]; };
    at(0, 0) = 1.0f - s * (y * y + z * z);
    at(0, 1) = s * (x * y - w * z);
    at(0, 2) = s * (x * z + w * y);
    at(1, 0) = s * (x * y + w * z);
    at(1, 1) = 1.0f - s * (x * x + z * z);
    at(1, 2) = s * (y * z - w * x);
    at(2, 0) = s * (x * z - w * y);
    at(2, 1) = s * (y * z + w * x);
    at(2, 2) = 1.0f - s * (x * x + y * y);
    return r;
}

void startRotation(Workspace& ws, ViewCamera& camera, int px, int py) {
    camera.lastRotation = camera.currentRotation;
    ws.mousePoint = {static_cast<float>(px), static_cast<float>(py)};
    ws.camera.arcStart = spherePoint(camera, px, py);
}

void stepRotation(Workspace& ws, ViewCamera& camera, int px, int py) {
    ws.mousePoint = {static_cast<float>(px), static_cast<float>(py)};
    ws.camera.arcEnd = spherePoint(camera, px, py);
    applyRotation(camera, arcRotation(ws.camera.arcStart, ws.camera.arcEnd));
}

void applyRotation(ViewCamera& camera, const Mat3& r) {
    const Mat3& last = camera.lastRotation;
    Mat3 current{};
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row)
            current[col * 3 + row] = r[0 * 3 + row] * last[col * 3 + 0] +
                                     r[1 * 3 + row] * last[col * 3 + 1] +
                                     r[2 * 3 + row] * last[col * 3 + 2];
    camera.currentRotation = current;
    setTransformRotation(camera.transform, current);
}

void setTransformRotation(Mat4& t, const Mat3& r) {
    // The transform may carry a uniform scale besides the rotation; keep it.
    float sum = 0.0f;
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row) sum += t[col * 4 + row] * t[col * 4 + row];
    const float k = std::sqrt(sum / 3.0f);
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row) t[col * 4 + row] = k * r[col * 3 + row];
}

void panStep(Point2& mousePoint, float& panX, float& panY, int x, int y) {
    const float dx = (static_cast<float>(x) - mousePoint.x) / 300.0f;
    const float dy = (static_cast<float>(y) - mousePoint.y) / 300.0f;
    panX += dx;
    panY -= dy;
    mousePoint = {static_cast<float>(x), static_cast<float>(y)};
}

void zoomStep(float& zoom, int delta) {
    if (delta > 0)
        zoom *= static_cast<float>(delta) / 120.0f * 1.1f;
    else if (delta < 0)
        zoom /= static_cast<float>(-delta) / 120.0f * 1.1f;
}

}  // namespace vardel
