#include "app/commands/representative_commands.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

void onRepresentativeSettings(Workspace& ws, CommandHost& host) {
    RepresentativeSettings& settings = ws.representativeSettings;
    const std::vector<NumberField> fields = {
        {"Run on representatives above (fibers; -1: where the tables do not fit)",
         static_cast<double>(settings.above.value_or(-1)), -1.0, 2147483647.0},
        {"Grouping threshold (mm)", static_cast<double>(settings.threshold), 0.01, 1000.0},
    };
    const std::optional<std::vector<double>> answer = host.askNumbers("Representatives", fields);
    if (!answer || answer->size() != fields.size()) return;
    const double above = (*answer)[0], threshold = (*answer)[1];
    if (!std::isfinite(above) || above < -1.0 || above > 2147483647.0 || !std::isfinite(threshold) ||
        !(threshold > 0.0))
        return;
    settings.above = above < 0.0 ? std::nullopt : std::optional<int>(static_cast<int>(above));
    settings.threshold = static_cast<float>(threshold);
    char text[160];
    if (settings.above)
        std::snprintf(text, sizeof text, "Analyses run on representatives above %d fibers (grouping at %g mm)",
                      *settings.above, threshold);
    else
        std::snprintf(text, sizeof text,
                      "Analyses run on representatives where the tables do not fit (grouping at %g mm)", threshold);
    host.setStatusPane(kStatusPaneInfo, text);
}

}  // namespace vardel
