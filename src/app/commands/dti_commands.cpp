#include "app/commands/dti_commands.h"

#include <string>

#include "app/command_host.h"
#include "data/dti_reader.h"
#include "workspace/workspace.h"

namespace vardel {

void onOpenDti(Workspace& ws, CommandHost& host) {
    int count = 0;
    const auto path = host.openFileDialog(
        "Open DTI File", {{"DTI Files (*.data)", "*.data"}, {"All Files (*.*)", "*.*"}});
    if (path) {
        const Outcome result =
            loadDtiFile(ws.leftSet, *path, [&host](FiberSet& set) { host.initIllumination(set); });
        if (result.ok())
            count = ws.leftSet.fiberCount();
        else if (result.kind == Outcome::Failed)
            // The reader leaves the set as it was; without the message the
            // user would only see a count of 0 and not know why.
            host.messageBox(result.message, "Error!");
    }
    host.setStatusPane(121, "Line amount: " + std::to_string(count));
}

}  // namespace vardel
