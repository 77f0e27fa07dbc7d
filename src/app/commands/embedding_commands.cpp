#include "app/commands/embedding_commands.h"

#include <string>

#include "analysis/distance_matrix.h"
#include "analysis/embedding.h"
#include "analysis/representatives.h"
#include "app/command_host.h"
#include "app/commands/representative_commands.h"
#include "workspace/workspace.h"

namespace vardel {

void onCreateMds(Workspace& ws, CommandHost& host) {
    int elapsedMs = 0;
    const bool onRepresentatives = analysesRunOnRepresentatives(ws);
    RepresentativeAnalysis* reps = onRepresentatives ? currentRepresentatives(ws) : nullptr;
    if (onRepresentatives && !reps) {
        host.messageBox(kNoDistanceMatrixMessage, "Warning!");
        return;
    }
    const Outcome outcome = withProgress(host, "Create MDS", [&](Progress& progress) {
        return reps ? createEmbedding(ws.leftSet, *reps, clockSeed(), elapsedMs, progress)
                    : createEmbedding(ws.leftSet, clockSeed(), elapsedMs, progress);
    });
    if (outcome.ok() && reps) reportRepresentatives(ws, host);
    if (outcome.kind == Outcome::Failed)
        host.messageBox(outcome.message, "Warning!");
    else if (outcome.ok())
        host.messageBox(std::to_string(elapsedMs), "MDS time");
}

}  // namespace vardel
