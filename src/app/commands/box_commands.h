#pragma once

namespace vardel {

struct Workspace;
class CommandHost;

// The "Three-Box Selection" panel. The box combo 1122 names the boxes
// "1", "2", ...; the size, position and colour controls show and set the
// chosen box. Without a box the size, position, colour and remove commands
// show "Please create a box before you do this!" ("Warrning!").
void onNewBox(Workspace& ws, CommandHost& host);          // 1121
void onChooseBox(Workspace& ws, CommandHost& host);       // 1122
void onBoxSize(Workspace& ws, CommandHost& host);         // 1123
void onBoxPosition(Workspace& ws, CommandHost& host);     // 1124, 1125, 1126
void onBoxColour(Workspace& ws, CommandHost& host);       // 1130
void onRemoveBox(Workspace& ws, CommandHost& host);       // 1131
void onApplyBoxSelection(Workspace& ws, CommandHost& host);  // 1132

// Writes box `id`'s half size, centre and colour into sliders 1123-1126 and
// button 1130.
void showBoxInControls(const Workspace& ws, CommandHost& host, int id);
// Brings the combo and the controls in line with the box list after undo
// or redo changed it: one item per box, the chosen one kept where it still
// exists (else the last box), and its values in the controls.
void showBoxControls(const Workspace& ws, CommandHost& host);

}  // namespace vardel
