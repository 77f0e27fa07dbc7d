#pragma once

#include <string>

namespace vardel {

struct Workspace;
class CommandHost;

// The "Basic Tools" panel: gesture modes (no redraw) and the commands on the
// left set's selection. 1101 "Lock" is a view command.
// Single and Brush also tell in status pane 121 how picking starts
// (selectionModeHint): the mouse picks only while "Lock" holds the camera.
void onSelectionSingle(Workspace& ws, CommandHost& host);    // 1102
void onSelectionBrush(Workspace& ws, CommandHost& host);     // 1103
void onToggleSelectByClass(Workspace& ws, CommandHost& host);  // 1104
void onClearSelection(Workspace& ws, CommandHost& host);     // 1105
void onHideSelected(Workspace& ws, CommandHost& host);       // 1106
void onHideOthers(Workspace& ws, CommandHost& host);         // 1107
void onSelectionNone(Workspace& ws, CommandHost& host);      // 1108
void onShowAll(Workspace& ws, CommandHost& host);            // 1109
void onAddMode(Workspace& ws, CommandHost& host);            // 1140
void onSubtractMode(Workspace& ws, CommandHost& host);       // 1141

// The class list's request to select class `classId` of the left set: its
// fibers join the selection (committed, one undo step "Select Class"), the
// status pane shows the new counts and the view is redrawn. Nothing happens
// for an id no fiber carries.
// What the user does next to pick in the current selection mode: press
// "Lock" first while the camera is free; empty for no picking mode.
std::string selectionModeHint(const Workspace& ws);

void selectClassFromList(Workspace& ws, CommandHost& host, int classId);

}  // namespace vardel
