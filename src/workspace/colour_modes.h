#pragma once

namespace vardel {

// The colour mode beside the Workspace's ColorOrientation (by position) and
// ColorClassification that colours each segment by its direction: the
// absolute components of its unit direction as red, green and blue.
inline constexpr int ColorDirection = 2;

}  // namespace vardel
