#pragma once

// The 2D lasso without the fast point test, for tests and benchmarks to hold
// the fast one against: the raster of lassoRaster (tested on its own), then
// a toggling-free pick at every inside pixel, each testing every embedding
// point.

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/core.hpp>
#pragma GCC diagnostic pop

#include "selection/lasso.h"
#include "selection/pick_2d.h"
#include "selection/selection.h"
#include "workspace/workspace.h"

namespace vardel::test {

inline void plainLasso2D(Workspace& ws) {
    restoreSelection(ws.leftSet);
    const cv::Mat raster = lassoRaster(ws);
    for (int row = 0; row < raster.rows; ++row)
        for (int column = 0; column < raster.cols; ++column)
            if (raster.at<uint8_t>(row, column) == 0) pick2D(ws, column, row, PickMode::SetBrushValue);
    commitSelection(ws.leftSet);
}

}  // namespace vardel::test
