#include "app/commands/distance_commands.h"

#include <chrono>
#include <cstdio>

#include "analysis/distance_matrix.h"
#include "analysis/representatives.h"
#include "app/command_host.h"
#include "app/commands/representative_commands.h"
#include "app/ribbon_description.h"
#include "common/progress.h"
#include "workspace/workspace.h"

namespace vardel {

std::string distanceMatrixReport(int fiberCount, int representativeCount, double seconds) {
    char time[32];
    std::snprintf(time, sizeof time, "%.2f s", seconds);
    const std::string fibers = std::to_string(fiberCount) + (fiberCount == 1 ? " fiber" : " fibers");
    if (representativeCount < 0) return "Distance matrix of " + fibers + " in " + time;
    // As every analysis on representatives says where it ran.
    return "Analysis ran on " + std::to_string(representativeCount) + " representatives of " + fibers +
           "; distance matrix in " + time;
}

void onComputeDistanceMatrix(Workspace& ws, CommandHost& host) {
    const DistanceMethod method = distanceMethodFromComboIndex(host.comboIndex(kDistanceDefinitionCombo));
    const float alpha = host.slider(kAlphaSlider).fraction();
    const float beta = host.slider(kBetaSlider).fraction();
    const bool onRepresentatives = analysesRunOnRepresentatives(ws);
    const auto start = std::chrono::steady_clock::now();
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
    if (outcome.ok()) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const RepresentativeAnalysis* reps = onRepresentatives ? currentRepresentatives(ws) : nullptr;
        host.setStatusPane(kStatusPaneInfo, distanceMatrixReport(ws.leftSet.fiberCount(),
                                                                 reps ? reps->representativeCount() : -1, seconds));
    }
    if (outcome.kind == Outcome::Failed) host.messageBox(outcome.message, "Warning!");
}

}  // namespace vardel
