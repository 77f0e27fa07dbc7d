#pragma once

#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "data/fiber_set.h"

namespace vardel {

// The chart's side in pixels.
inline constexpr int kFaStatisticsSize = 512;

// The values of the FA statistics chart. With classes: for each class id
// 0 .. classCount - 1 the mean of meanFA over the fibers carrying it, hidden,
// filtered or selected alike; an id that no fiber carries has no value.
// Without classes: one value, the mean over every fiber (none for an empty
// set). Sums and means are single precision, in fiber order.
std::vector<std::optional<float>> faStatisticsValues(const FiberSet& set);

// Top edge (image y, growing downwards) of the bar of value v on a chart
// whose values span vmin .. vmax: 362 for vmin, 62 for vmax, so the bars
// standing on y = 430 are 68 to 368 pixels high.
int faStatisticsBarTop(float v, float vmin, float vmax);

// The chart as an 8-bit, 3-channel (blue, green, red) 512 x 512 image: a
// black field, "FA Statistics" in yellow at the bottom, and one bar per
// value in its class colour, each 480 / n pixels apart (n values) and 4
// narrower, labelled with the value ("%.2f") below it. The smallest value
// gets the lowest bar, the largest the highest; when all are equal every
// bar is as high as the largest. A value that is missing leaves its place
// empty, so the other bars keep theirs. More than 480 values leave no room
// for a bar; such a chart shows the title alone.
cv::Mat makeFaStatisticsImage(const FiberSet& set);

}  // namespace vardel
