#pragma once

// The 2D lasso exactly as described, for tests and benchmarks to hold the
// fast one against: a three-channel raster, and a toggling-free pick at every
// inside pixel, each testing every embedding point.

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#pragma GCC diagnostic pop

#include "selection/pick_2d.h"
#include "selection/selection.h"
#include "workspace/workspace.h"

namespace vardel::test {

inline void plainLasso2D(Workspace& ws) {
    restoreSelection(ws.leftSet);
    const Viewport& r = ws.twoViewRects[Rect2D];
    cv::Mat raster(r.y1, r.x1, CV_8UC3, cv::Scalar(0, 0, 0));
    const auto point = [](Point2 p) { return cv::Point(static_cast<int>(p.x), static_cast<int>(p.y)); };
    const std::vector<Point2>& path = ws.brushPath;
    const cv::Scalar grey(128, 128, 128);
    for (size_t k = 0; k + 1 < path.size(); ++k) cv::line(raster, point(path[k]), point(path[k + 1]), grey, 1, cv::LINE_8);
    if (!path.empty()) cv::line(raster, point(path.back()), point(path.front()), grey, 1, cv::LINE_8);
    cv::floodFill(raster, cv::Point(1, 1), cv::Scalar(255, 255, 255), nullptr, cv::Scalar(0, 0, 0),
                  cv::Scalar(0, 0, 0), 4);
    for (int row = 0; row < raster.rows; ++row)
        for (int column = 0; column < raster.cols; ++column)
            if (raster.at<cv::Vec3b>(row, column)[2] == 0) pick2D(ws, column, row, PickMode::SetBrushValue);
    commitSelection(ws.leftSet);
}

}  // namespace vardel::test
