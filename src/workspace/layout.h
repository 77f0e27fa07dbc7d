#pragma once

#include "workspace/workspace.h"

namespace vardel {

// Stores the client size W x H and lays out the rectangles of the layout now
// shown (`fourViewLayout`); the other layout keeps its rectangles until it is
// shown again. The sphere factors of that layout's cameras follow the width
// and height of their 3D viewports, but only in windows larger than 200 x 200
// pixels, so a tiny window leaves the last factors in place.
void computeLayout(Workspace& ws, int width, int height);

}  // namespace vardel
