#include "app/commands/embedding_commands.h"

#include <string>

#include "analysis/embedding.h"
#include "app/command_host.h"
#include "workspace/workspace.h"

namespace vardel {

void onCreateMds(Workspace& ws, CommandHost& host) {
    int elapsedMs = 0;
    const Outcome outcome = withProgress(host, "Create MDS", [&](Progress& progress) {
        return createEmbedding(ws.leftSet, clockSeed(), elapsedMs, progress);
    });
    if (outcome.kind == Outcome::Failed)
        host.messageBox(outcome.message, "Warning!");
    else if (outcome.ok())
        host.messageBox(std::to_string(elapsedMs), "MDS time");
}

}  // namespace vardel
