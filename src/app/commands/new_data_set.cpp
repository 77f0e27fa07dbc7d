#include "app/commands/new_data_set.h"

#include "app/command_host.h"
#include "app/commands/box_commands.h"
#include "app/commands/line_amount.h"
#include "app/commands/unsaved_work_guard.h"
#include "app/ribbon_description.h"
#include "selection/left_data_set.h"
#include "selection/selection.h"
#include "workspace/workspace.h"

namespace vardel {

bool newDataSetEnabled(const Workspace& ws) { return ws.leftSet.fiberCount() > 0; }

void onNewDataSet(Workspace& ws, CommandHost& host) {
    if (!newDataSetEnabled(ws) || !settleUnsavedWork(ws, host)) return;
    clearLeftDataSet(ws);
    showBoxControls(ws, host);
    host.setStatusPane(kStatusPaneSelection, selectionStatusText(ws.leftSet));
    reportLineAmount(ws, host);
    host.redraw();
}

}  // namespace vardel
