#include "selection/left_fiber_list.h"

#include "selection/regions.h"
#include "selection/selection_boxes.h"
#include "workspace/workspace.h"

namespace vardel {

bool followLeftFiberList(Workspace& ws) {
    const FiberSet& set = ws.leftSet;
    if (set.fiberListStamp == ws.leftFiberListStamp && set.fiberCount() == ws.leftFiberListCount) return false;
    ws.leftFiberListStamp = set.fiberListStamp;
    ws.leftFiberListCount = set.fiberCount();
    refreshAllBoxMembers(ws);
    updateRegionSelection(ws);
    ws.undoHistory.clear();
    // The grouping of the old list is of no use to the new one; its tables
    // can be large.
    ws.leftRepresentatives.reset();
    return true;
}

}  // namespace vardel
