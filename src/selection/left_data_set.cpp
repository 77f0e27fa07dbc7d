#include "selection/left_data_set.h"

#include <utility>

#include "data/dti_reader.h"
#include "selection/left_fiber_list.h"
#include "selection/unsaved_work.h"
#include "workspace/workspace.h"

namespace vardel {

void clearLeftDataSet(Workspace& ws) {
    // As a load of no fibers: the set keeps its illumination state (its
    // textures belong to the drawing context) and gets a new points stamp,
    // by which the drawing and the undo history see the list replaced.
    FiberSet empty;
    empty.illumination = std::move(ws.leftSet.illumination);
    runAfterLoadSequence(empty, {});
    ws.leftSet = std::move(empty);
    ws.selectionBoxes.clear();
    ws.boxCommonFibers.clear();
    followLeftFiberList(ws);
    ws.leftSourcePath.clear();
    ws.leftSourceSize = 0;
    ws.leftFurtherSources.clear();
    markWorkSaved(ws);
}

}  // namespace vardel
