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

// The ribbon button that opens the representative settings.
inline constexpr int kRepresentativeSettingsCommand = 1232;

// 1232 "Representatives...": asks for the size above which the analyses run
// on representatives (-1: wherever the full tables would not fit in
// memory) and the grouping's threshold in millimetres; a cancelled or
// unusable answer changes nothing. The info pane says what now holds.
void onRepresentativeSettings(Workspace& ws, CommandHost& host);

}  // namespace vardel
