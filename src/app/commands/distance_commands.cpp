#include "app/commands/distance_commands.h"

#include "analysis/distance_matrix.h"
#include "app/command_host.h"
#include "workspace/workspace.h"

namespace vardel {

void onComputeDistanceMatrix(Workspace& ws, CommandHost& host) {
    const DistanceMethod method = distanceMethodFromComboIndex(host.comboIndex(kDistanceDefinitionCombo));
    const float alpha = host.slider(kAlphaSlider).fraction();
    const float beta = host.slider(kBetaSlider).fraction();
    const Outcome outcome = withProgress(host, "Compute Distance Matrix", [&](Progress& progress) {
        return computeDistanceMatrix(ws.leftSet, method, alpha, beta, progress);
    });
    // The method is the one the current combinedDistances was derived by, so
    // it is stored only when a derivation happened.
    if (outcome.ok()) ws.distanceMethod = method;
    if (outcome.kind == Outcome::Failed) host.messageBox(outcome.message, "Warning!");
}

}  // namespace vardel
