#pragma once

#include "workspace/workspace.h"

namespace vardel {

// One frame of the current layout into the current context, viewport by
// viewport, then the borders. The caller swaps buffers. `width` and `height`
// are the client size used by the full-window passes.
void drawFrame(Workspace& ws, int width, int height);

}  // namespace vardel
