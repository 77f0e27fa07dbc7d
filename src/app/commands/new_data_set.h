#pragma once

namespace vardel {

struct Workspace;
class CommandHost;

inline constexpr int kNewCommand = 57600;

// 57600, "New": once unsaved work is settled (saved, or discarded on the
// user's word), empties the left data set: fibers, classes, analysis results
// and selection boxes. The box controls, the status panes and the view
// follow. Only a loaded set can be emptied; without one nothing happens.
void onNewDataSet(Workspace& ws, CommandHost& host);

// Whether "New" has anything to empty.
bool newDataSetEnabled(const Workspace& ws);

}  // namespace vardel
