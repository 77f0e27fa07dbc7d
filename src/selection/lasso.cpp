#include "selection/lasso.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/imgproc.hpp>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cmath>

#include "selection/pick_2d.h"
#include "selection/representative_picks.h"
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

constexpr uint8_t kOutline = 128, kOutside = 255, kOpenInside = 64;

// The stroke's corners as the outline is drawn between them.
std::vector<cv::Point> strokeCorners(const std::vector<Point2>& path) {
    std::vector<cv::Point> corners;
    corners.reserve(path.size());
    for (const Point2 p : path) corners.push_back(pixelOf(p));
    return corners;
}

// How often the closed polygon through `corners` winds around the point
// (x, y): 0 outside it. In 64-bit integers, exactly.
int windingNumber(const std::vector<cv::Point>& corners, int x, int y) {
    int winding = 0;
    const size_t n = corners.size();
    for (size_t k = 0; k < n; ++k) {
        const cv::Point a = corners[k], b = corners[(k + 1) % n];
        const int64_t cross = (int64_t{b.x} - a.x) * (int64_t{y} - a.y) - (int64_t{x} - a.x) * (int64_t{b.y} - a.y);
        if (a.y <= y) {
            if (b.y > y && cross > 0) ++winding;
        } else if (b.y <= y && cross < 0) {
            --winding;
        }
    }
    return winding;
}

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
    if (r.x1 < 1 || r.y1 < 1) return {};
    // The window area with a ring of one pixel around it: pixel (c, r) of
    // the frame is window pixel (c - 1, r - 1).
    cv::Mat frame(r.y1 + 2, r.x1 + 2, CV_8UC1, cv::Scalar(0));
    const std::vector<cv::Point> corners = strokeCorners(ws.brushPath);
    const cv::Point offset(1, 1);
    for (size_t k = 0; k + 1 < corners.size(); ++k)
        cv::line(frame, corners[k] + offset, corners[k + 1] + offset, cv::Scalar(kOutline), 1, cv::LINE_8);
    if (!corners.empty())
        cv::line(frame, corners.back() + offset, corners.front() + offset, cv::Scalar(kOutline), 1, cv::LINE_8);

    // Every part of the ring the outline leaves open reaches beyond the
    // window; whether it lies outside the stroke is decided there by the
    // closed path itself, since the path may run outside the window.
    bool openInside = false;
    const auto fillFrom = [&](int column, int row) {
        if (frame.at<uint8_t>(row, column) != 0) return;
        const bool inside = windingNumber(corners, column - 1, row - 1) != 0;
        openInside = openInside || inside;
        cv::floodFill(frame, cv::Point(column, row), cv::Scalar(inside ? kOpenInside : kOutside), nullptr,
                      cv::Scalar(0), cv::Scalar(0), 4);
    };
    for (int column = 0; column < frame.cols; ++column) {
        fillFrom(column, 0);
        fillFrom(column, frame.rows - 1);
    }
    for (int row = 1; row + 1 < frame.rows; ++row) {
        fillFrom(0, row);
        fillFrom(frame.cols - 1, row);
    }
    cv::Mat raster = frame(cv::Rect(1, 1, r.x1, r.y1));
    if (openInside)
        for (int row = 0; row < raster.rows; ++row) {
            uint8_t* line = raster.ptr<uint8_t>(row);
            for (int column = 0; column < raster.cols; ++column)
                if (line[column] == kOpenInside) line[column] = 0;
        }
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
    std::vector<int> reached = lassoPoints(ws, raster);
    if (const RepresentativeAnalysis* reps = shownRepresentatives(ws)) reached = withGroupMembers(ws, *reps, reached);
    selectFibers(ws, reached, brushValue(ws));
    commitSelection(ws.leftSet);
}

}  // namespace vardel
