#include "app/commands/distance_commands.h"

#include "analysis/distance_matrix.h"
#include "analysis/representatives.h"
#include "app/command_host.h"
#include "app/commands/representative_commands.h"
#include "common/progress.h"
#include "workspace/workspace.h"

namespace vardel {

void onComputeDistanceMatrix(Workspace& ws, CommandHost& host) {
    const DistanceMethod method = distanceMethodFromComboIndex(host.comboIndex(kDistanceDefinitionCombo));
    const float alpha = host.slider(kAlphaSlider).fraction();
    const float beta = host.slider(kBetaSlider).fraction();
    const bool onRepresentatives = analysesRunOnRepresentatives(ws);
    const Outcome outcome = withProgress(host, "Compute Distance Matrix", [&](Progress& progress) {
        if (!onRepresentatives) return computeDistanceMatrix(ws.leftSet, method, alpha, beta, progress);
        ProgressShare grouping(progress, 0.0, 0.2);
        if (Outcome o = ensureRepresentatives(ws, grouping); !o.ok()) return o;
        ProgressShare tables(progress, 0.2, 1.0);
        return computeDistanceMatrix(*currentRepresentatives(ws), method, alpha, beta, tables);
    });
    // The method is the one the current combinedDistances was derived by, so
    // it is stored only when a derivation happened.
    if (outcome.ok()) ws.distanceMethod = method;
    if (outcome.ok() && onRepresentatives) reportRepresentatives(ws, host);
    if (outcome.kind == Outcome::Failed) host.messageBox(outcome.message, "Warning!");
}

}  // namespace vardel
