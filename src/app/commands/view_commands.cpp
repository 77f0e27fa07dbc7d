#include "app/commands/view_commands.h"

#include "app/command_host.h"
#include "workspace/workspace.h"

namespace vardel {

void onCreateMds(Workspace&, CommandHost& host) {
    host.messageBox("This function is not available on this version!", "Sorry!");
}

void onCreateMds3D(Workspace&, CommandHost&) {}

}  // namespace vardel
