#pragma once

#include "atlas/alignment.h"

namespace vardel {

struct Workspace;
class CommandHost;

// 1302: reads an atlas configuration file into the right set.
void onLoadRightDataSet(Workspace& ws, CommandHost& host);
// 1303: transfers the atlas's classes to the left set.
void onPerformAtlas(Workspace& ws, CommandHost& host);
// 1304: reads the atlas's classes from a result file (its fiber count must
// be the right set's).
void onLoadRightResult(Workspace& ws, CommandHost& host);
// 1305: empties the right set.
void onRemoveRightDataSet(Workspace& ws, CommandHost& host);
// 1311: shares the left set's frame with the right set and switches the
// red/yellow overlay.
void onToggleAtlasOverlay(Workspace& ws, CommandHost& host);
// 1321-1345: the fifteen buttons that move the right set by hand.
void alignRightSet(Workspace& ws, AlignOperation op);
template <AlignOperation Op>
void onAlignRightSet(Workspace& ws, CommandHost&) {
    alignRightSet(ws, Op);
}
// 1346: moves the right set onto the left one by streamline registration.
void onAutoAlign(Workspace& ws, CommandHost& host);

}  // namespace vardel
