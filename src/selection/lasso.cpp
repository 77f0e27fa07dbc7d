#include "selection/lasso.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/imgproc.hpp>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cmath>

#include "selection/pick_2d.h"
#include "selection/selection.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

// Window points are pixels; the clamp only keeps a wild value from
// overflowing the conversion (lines are clipped to the raster anyway).
cv::Point pixelOf(Point2 p) {
    constexpr float kLimit = 1.0e8f;
    return {static_cast<int>(std::clamp(p.x, -kLimit, kLimit)), static_cast<int>(std::clamp(p.y, -kLimit, kLimit))};
}

// Pixels around a point's own position are tested with a margin of a whole
// pixel beyond the pick radius; float rounding in the cursor steps must stay
// well below it for the window to hold every pixel that can reach the point.
constexpr double kWindowMargin = 1.0;
constexpr double kTrustedError = 0.25;

bool insideAt(const cv::Mat& raster, int column, int row) { return raster.at<uint8_t>(row, column) == 0; }

// Whether windows can be trusted for this frame: a bound, in pixels, of the
// rounding of the float cursor steps at pixels of the raster (a few
// roundings of values as large as the normalised cursor and the pan,
// scaled back to pixels). Any pan and zoom a user reaches stays orders of
// magnitude below it. A point far from the raster is decided by a distance
// far larger than the radius, which rounding cannot change.
bool windowsTrusted(const EmbeddingPickFrame& f, int width, int height) {
    if (!(f.hw > 0.0f && f.hh > 0.0f && f.zoom > 0.0f && std::isfinite(f.radiusSquared))) return false;
    const double hw = f.hw, hh = f.hh;
    const double nx = (std::max(std::abs(-f.x0 - hw), std::abs(width - f.x0 - hw))) / hw;
    const double rowLow = f.viewHeight - f.y0 - hh - (height - 1.0), rowHigh = f.viewHeight - f.y0 - hh;
    const double ny = std::max(std::abs(rowLow), std::abs(rowHigh)) / hh;
    const double size = nx + ny + 2.0 * (std::abs(f.panX) + std::abs(f.panY)) + 2.0;
    const double error = 16.0 * 6.0e-8 * size * (hw + hh);
    return std::isfinite(error) && error < kTrustedError;
}

struct PixelWindow {
    int c0, c1, r0, r1;  // inclusive; empty when c0 > c1 or r0 > r1
};

// The pixels that can hold point p within the pick radius, from the cursor
// mapping run backwards in double: column c = x0 + hw + hw (zoom X + panX),
// row r = H - y0 - hh - hh (zoom Y + panY).
PixelWindow windowAround(const EmbeddingPickFrame& f, Point2 p, int width, int height) {
    const double hw = f.hw, hh = f.hh, zoom = f.zoom;
    const double column = f.x0 + hw + hw * (zoom * p.x + f.panX);
    const double row = f.viewHeight - f.y0 - hh - hh * (zoom * p.y + f.panY);
    if (!std::isfinite(column) || !std::isfinite(row)) return {0, -1, 0, -1};
    const double radius = std::sqrt(static_cast<double>(f.radiusSquared)) * zoom;
    const double rx = radius * hw + kWindowMargin, ry = radius * hh + kWindowMargin;
    const double c0 = std::max(0.0, std::floor(column - rx)), c1 = std::min(width - 1.0, std::ceil(column + rx));
    const double r0 = std::max(0.0, std::floor(row - ry)), r1 = std::min(height - 1.0, std::ceil(row + ry));
    if (c0 > c1 || r0 > r1) return {0, -1, 0, -1};
    return {static_cast<int>(c0), static_cast<int>(c1), static_cast<int>(r0), static_cast<int>(r1)};
}

}  // namespace

cv::Mat lassoRaster(const Workspace& ws) {
    const Viewport& r = ws.twoViewRects[Rect2D];
    if (r.x1 < 2 || r.y1 < 2) return {};
    cv::Mat raster(r.y1, r.x1, CV_8UC1, cv::Scalar(0));
    const std::vector<Point2>& path = ws.brushPath;
    if (!path.empty()) {
        for (size_t k = 0; k + 1 < path.size(); ++k)
            cv::line(raster, pixelOf(path[k]), pixelOf(path[k + 1]), cv::Scalar(128), 1, cv::LINE_8);
        cv::line(raster, pixelOf(path.back()), pixelOf(path.front()), cv::Scalar(128), 1, cv::LINE_8);
    }
    cv::floodFill(raster, cv::Point(1, 1), cv::Scalar(255), nullptr, cv::Scalar(0), cv::Scalar(0), 4);
    return raster;
}

std::vector<int> lassoPoints(const Workspace& ws, const cv::Mat& raster) {
    std::vector<int> reached;
    if (raster.empty()) return reached;
    const FiberSet& set = ws.leftSet;
    const EmbeddingPickFrame frame(ws);
    const int width = raster.cols, height = raster.rows;

    // Inside pixels in scan order, gathered only if some point needs them.
    std::vector<cv::Point> allInside;
    bool allInsideGathered = false;
    const auto reachedByAnyPixel = [&](Point2 p) {
        if (!allInsideGathered) {
            for (int row = 0; row < height; ++row)
                for (int column = 0; column < width; ++column)
                    if (insideAt(raster, column, row)) allInside.emplace_back(column, row);
            allInsideGathered = true;
        }
        for (const cv::Point& q : allInside)
            if (pickDistanceSquared(p, frame.cursor(q.x, q.y)) < frame.radiusSquared) return true;
        return false;
    };

    const bool trusted = windowsTrusted(frame, width, height);
    const int n = pickableEmbeddingCount(set);
    for (int i = 0; i < n; ++i) {
        if (!isPickable(set, i)) continue;
        const Point2 p = set.embedding[static_cast<size_t>(i)];
        bool hit = false;
        if (!trusted) {
            hit = reachedByAnyPixel(p);
        } else {
            const PixelWindow w = windowAround(frame, p, width, height);
            for (int row = w.r0; row <= w.r1 && !hit; ++row) {
                const uint8_t* line = raster.ptr<uint8_t>(row);
                for (int column = w.c0; column <= w.c1; ++column) {
                    if (line[column] != 0) continue;
                    if (pickDistanceSquared(p, frame.cursor(column, row)) < frame.radiusSquared) {
                        hit = true;
                        break;
                    }
                }
            }
        }
        if (hit) reached.push_back(i);
    }
    return reached;
}

void lasso2D(Workspace& ws) {
    restoreSelection(ws.leftSet);
    const cv::Mat raster = lassoRaster(ws);
    selectFibers(ws, lassoPoints(ws, raster), brushValue(ws));
    commitSelection(ws.leftSet);
}

}  // namespace vardel
