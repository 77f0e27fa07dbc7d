#pragma once

#include <vector>

// OpenCV's headers mix enumeration types, which C++20 warns about.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/core.hpp>
#pragma GCC diagnostic pop

namespace vardel {

struct Workspace;

// The closed stroke of `brushPath` rastered over the window area left of and
// below the 2D viewport's right and top edges (x1 by y1 pixels, window
// client coordinates, y downwards): outline pixels 128 (8-connected lines
// between consecutive points, coordinates truncated, and a closing line from
// the last point to the first), the pixels outside the stroke 255 and those
// inside it 0. Outside is what a 4-connected fill reaches, within the area
// and a ring of one pixel around it, from the parts of that ring that lie
// outside the closed path (winding number 0): so a stroke that encloses or
// crosses the area's corner pixels, or runs beyond the window, still
// selects what it encloses, not the rest. One channel: the outline and fill
// are grey. A view into that larger frame (its rows are not contiguous);
// empty when the area is empty.
cv::Mat lassoRaster(const Workspace& ws);

// The embedding points of pickable fibers that lie strictly within the pick
// radius of at least one inside pixel of `raster` (ascending indices): the
// points a pick at every inside pixel would reach. Each point is tested
// against the inside pixels around its own position only, with the same
// float steps as the pick, so the answer equals testing every point at every
// inside pixel; where pan or zoom are so extreme that float rounding could
// move a decision by a sizeable fraction of a pixel, that point is tested
// against every inside pixel instead.
std::vector<int> lassoPoints(const Workspace& ws, const cv::Mat& raster);

// The 2D stroke: restore, every point reached by the closed `brushPath`
// gets the brush value (spread over classes with "Class" ticked), commit.
// The caller shows the status.
void lasso2D(Workspace& ws);

}  // namespace vardel
