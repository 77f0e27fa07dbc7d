#include "app/commands/abstraction_commands.h"

#include <memory>
#include <string>

#include "analysis/embedding.h"
#include "analysis/line_abstraction.h"
#include "analysis/principal_curves.h"
#include "analysis/representatives.h"
#include "app/command_host.h"
#include "app/commands/line_amount.h"
#include "app/commands/representative_commands.h"
#include "workspace/workspace.h"

namespace vardel {

void onPrincipalCurve(Workspace& ws, CommandHost&) { buildClassCurve(ws.leftSet); }

void onClearPrincipalCurves(Workspace& ws, CommandHost&) { clearClassCurves(ws.leftSet); }

void onAbstractLines(Workspace& ws, CommandHost& host) {
    // A set is abstracted once; a second press shows nothing either.
    if (ws.leftSet.abstractionAvailable) return;
    int elapsedMs = 0;
    // Above the size limit the lines abstract the representatives, whose
    // grouping the abstraction ends (the fiber list changes).
    const bool onRepresentatives = analysesRunOnRepresentatives(ws);
    const std::shared_ptr<RepresentativeAnalysis> reps =
        onRepresentatives && currentRepresentatives(ws) ? ws.leftRepresentatives : nullptr;
    if (onRepresentatives && !reps) {
        host.messageBox(kNoDistanceMatrixMessage, "Warning!");
        return;
    }
    const Outcome result = withProgress(host, "Abstracting lines", [&](Progress& progress) {
        return reps ? abstractLines(ws.leftSet, *reps, clockSeed(), elapsedMs, progress)
                    : abstractLines(ws.leftSet, clockSeed(), elapsedMs, progress);
    });
    if (result.ok()) reportLineAmount(ws, host);
    if (result.kind == Outcome::Failed)
        host.messageBox(result.message, "Warning!");
    else if (result.ok())
        host.messageBox(std::to_string(elapsedMs), "MDS time");
}

void onSwitchAbstraction(Workspace& ws, CommandHost& host) {
    switchAbstraction(ws.leftSet, clockSeed());
    if (ws.leftSet.abstractionAvailable) reportLineAmount(ws, host);
}

}  // namespace vardel
