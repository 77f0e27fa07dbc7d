#pragma once

namespace vardel {

struct Workspace;
class CommandHost;

// 1230 "Create MDS": the 2D embedding of the left set's fibers by classical
// scaling of combinedDistances, under a modal progress; its 3D companion is
// derived as for a loaded embedding, and the time taken is shown in an
// "MDS time" box. Without a distance matrix it shows the distance-matrix
// message in a "Warning!" box; a cancel changes nothing and shows nothing.
// Above the representative size limit the scaling runs on the grouping's
// representatives (made by "Compute Distance Matrix") and every member
// takes its representative's point.
void onCreateMds(Workspace& ws, CommandHost& host);

}  // namespace vardel
