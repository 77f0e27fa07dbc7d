#pragma once

namespace vardel {

struct Workspace;

// Box memberships, the region selection and the undo history are kept
// against the left set's fiber list. When that list was replaced since the
// last call (a new file, a configuration, the abstraction switch: a new
// fiberListStamp, or another fiber count), the box memberships, common
// fibers and region selection are computed again for the new fibers (so no
// index of the old list survives), and the undo history and the grouping of
// the analyses on representatives are dropped.
// Rebuilding the drawing arrays of the same fibers (an atlas transfer) is no
// new list. Returns whether the list had been replaced.
bool followLeftFiberList(Workspace& ws);

}  // namespace vardel
