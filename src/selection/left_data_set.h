#pragma once

namespace vardel {

struct Workspace;

// "New": the left data set without fibers, classes or analysis results, and
// without selection boxes; the file it came from is forgotten and the undo
// history, which belongs to the fiber list, is cleared. The volume, the atlas
// and the program's class colours stay.
void clearLeftDataSet(Workspace& ws);

}  // namespace vardel
