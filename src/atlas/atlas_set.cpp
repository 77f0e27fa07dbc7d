#include "atlas/atlas_set.h"

#include <utility>

#include "data/fiber_set.h"
#include "workspace/workspace.h"

namespace vardel {

void clearAtlas(FiberSet& set) {
    FiberSet empty;
    empty.center = set.center;
    empty.scale = set.scale;
    empty.boundsMin = set.boundsMin;
    empty.boundsMax = set.boundsMax;
    empty.distancesValid = set.distancesValid;
    empty.embeddingLoaded = set.embeddingLoaded;
    empty.illumination = std::move(set.illumination);
    set = std::move(empty);
}

bool toggleAtlasOverlay(Workspace& ws) {
    // A left set with no fibers has never set its centre and scale.
    if (ws.leftSet.fiberCount() == 0) return false;
    ws.rightSet.center = ws.leftSet.center;
    ws.rightSet.scale = ws.leftSet.scale;
    ws.atlasOverlay = ws.atlasOverlay ? 0 : 1;
    return true;
}

}  // namespace vardel
