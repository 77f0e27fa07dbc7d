#pragma once

namespace vardel {

struct Workspace;

// Box memberships, the region selection and the undo history are kept
// against the left set's fiber list. When that list (or its points) was
// replaced since the last call (a new file, a configuration, the
// abstraction switch), the box memberships, common fibers and region
// selection are computed again for the new fibers (so no index of the old
// list survives), and the undo history is cleared. Returns whether the list
// had been replaced.
bool followLeftFiberList(Workspace& ws);

}  // namespace vardel
