#pragma once

namespace vardel {

struct FiberSet;
struct Workspace;
class CommandHost;

// The standalone data-file commands, all on the left set. A cancelled dialog
// ends the command; a file that cannot be read, is rejected or cannot be
// written is reported in an "Error!" box and changes nothing. Every file is
// written aside and put in place whole, so a failed save leaves the
// previous file as it was. A save while no fibers are loaded is refused
// before any dialog (kNothingToSaveMessage).

// 1002: the fibers shown (visible and passing the filters) as a
// tractography file when the chosen name ends in .trk, .tck or .trx, else
// as a fiber export file whose name's extension becomes ".hhr".
void onSaveDti(Workspace& ws, CommandHost& host);
// 1003: an embedding file, used unnormalised.
void onOpenMds(Workspace& ws, CommandHost& host);
// 1004: the current embedding as an embedding file. Without one there is
// nothing to save, which the user is told before any dialog.
void onSaveMds(Workspace& ws, CommandHost& host);
// 1005: a distance-matrix file; combinedDistances becomes its Mean.
void onOpenDistanceMatrix(Workspace& ws, CommandHost& host);
// 1006: closestPointDistances as a distance-matrix file. Without a table
// there is nothing to save, which the user is told before any dialog.
void onSaveDistanceMatrix(Workspace& ws, CommandHost& host);
// 1007: a result file (labels and class count) and the class colours kept
// beside it, when there are usable ones (a file that cannot be used is
// named in a "Warning!" box and the labels stay); the status pane shows the
// line amount after every attempt.
void onOpenResult(Workspace& ws, CommandHost& host);
// 1008: the labels and class count as a result file, the colours of the
// classes beside it.
void onSaveResult(Workspace& ws, CommandHost& host);

// Whether the set holds a closest-point table of its current fibers, the
// table "Save DM" writes.
bool hasClosestPointTable(const FiberSet& set);

}  // namespace vardel
