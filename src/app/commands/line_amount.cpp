#include "app/commands/line_amount.h"

#include <string>

#include "app/command_host.h"
#include "app/ribbon_description.h"
#include "workspace/workspace.h"

namespace vardel {

void reportLineAmount(const Workspace& ws, CommandHost& host) {
    host.setStatusPane(kStatusPaneInfo, "Line amount: " + std::to_string(ws.leftSet.fiberCount()));
}

}  // namespace vardel
