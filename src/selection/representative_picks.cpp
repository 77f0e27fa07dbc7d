#include "selection/representative_picks.h"

#include <algorithm>

#include "analysis/embedding.h"
#include "analysis/representatives.h"
#include "selection/selection.h"
#include "workspace/workspace.h"

namespace vardel {

const RepresentativeAnalysis* shownRepresentatives(const Workspace& ws) {
    const RepresentativeAnalysis* reps = ws.leftRepresentatives.get();
    if (!reps || !reps->belongsTo(ws.leftSet) || !hasEmbedding(ws.leftSet)) return nullptr;
    return reps;
}

std::vector<int> withGroupMembers(const Workspace& ws, const RepresentativeAnalysis& reps,
                                  const std::vector<int>& fibers) {
    std::vector<uint8_t> groupTaken(static_cast<size_t>(reps.groups.groupCount()), 0);
    std::vector<int> out;
    for (const int i : fibers) {
        const int32_t g = i >= 0 && static_cast<size_t>(i) < reps.groups.groupOf.size()
                              ? reps.groups.groupOf[static_cast<size_t>(i)]
                              : -1;
        if (g < 0) {
            out.push_back(i);
            continue;
        }
        if (groupTaken[static_cast<size_t>(g)]) continue;
        groupTaken[static_cast<size_t>(g)] = 1;
        for (const int32_t m : reps.groups.membersOf(g))
            if (isPickable(ws.leftSet, m)) out.push_back(m);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace vardel
