#include "app/commands/representative_commands.h"

#include <memory>
#include <string>

#include "analysis/representatives.h"
#include "app/command_host.h"
#include "app/ribbon_description.h"
#include "workspace/workspace.h"

namespace vardel {

bool analysesRunOnRepresentatives(const Workspace& ws) {
    return runsOnRepresentatives(ws.leftSet.fiberCount(), ws.representativeSettings);
}

RepresentativeAnalysis* currentRepresentatives(Workspace& ws) {
    if (!ws.leftRepresentatives) return nullptr;
    if (!ws.leftRepresentatives->belongsTo(ws.leftSet)) {
        // Made for a list that is gone: its tables are only weight now.
        ws.leftRepresentatives.reset();
        return nullptr;
    }
    return ws.leftRepresentatives.get();
}

Outcome ensureRepresentatives(Workspace& ws, Progress& progress) {
    const float threshold = ws.representativeSettings.threshold;
    if (RepresentativeAnalysis* reps = currentRepresentatives(ws); reps && reps->threshold == threshold)
        return Outcome::done();
    auto made = std::make_shared<RepresentativeAnalysis>();
    if (Outcome o = groupRepresentatives(ws.leftSet, threshold, progress, *made); !o.ok()) return o;
    ws.leftRepresentatives = std::move(made);
    return Outcome::done();
}

void reportRepresentatives(Workspace& ws, CommandHost& host) {
    if (const RepresentativeAnalysis* reps = currentRepresentatives(ws))
        host.setStatusPane(kStatusPaneInfo, "Analysis ran on " + std::to_string(reps->representativeCount()) +
                                                " representatives of " + std::to_string(reps->fiberCount) +
                                                " fibers");
}

}  // namespace vardel
