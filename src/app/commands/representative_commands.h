#pragma once

#include "common/outcome.h"

namespace vardel {

struct Workspace;
struct RepresentativeAnalysis;
class CommandHost;
class Progress;

// Whether the left set's analyses run on group representatives now (its
// size against the workspace's representative settings).
bool analysesRunOnRepresentatives(const Workspace& ws);

// The grouping of the left set's current fibers, or null when there is none
// (never made, or made for another fiber list).
RepresentativeAnalysis* currentRepresentatives(Workspace& ws);

// The grouping at the settings' threshold, made (under `progress`) when
// there is none for the current fibers or it was made at another threshold.
Outcome ensureRepresentatives(Workspace& ws, Progress& progress);

// "Analysis ran on R representatives of N fibers" in the info pane.
void reportRepresentatives(Workspace& ws, CommandHost& host);

}  // namespace vardel
