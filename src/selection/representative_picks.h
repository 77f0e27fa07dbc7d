#pragma once

#include <vector>

namespace vardel {

struct Workspace;
struct RepresentativeAnalysis;

// The grouping the 2D view shows one point per representative for: the
// workspace's grouping of the left set's current fibers, while the set has
// an embedding; null otherwise.
const RepresentativeAnalysis* shownRepresentatives(const Workspace& ws);

// The listed fibers with every pickable member of their groups (ascending,
// each once); a fiber in no group stands for itself. A 2D gesture that
// reaches a point reaches the whole group the point stands for.
std::vector<int> withGroupMembers(const Workspace& ws, const RepresentativeAnalysis& reps,
                                  const std::vector<int>& fibers);

}  // namespace vardel
