#pragma once

#include <span>

#include "app/command_table.h"

namespace vardel {

struct Workspace;
class CommandHost;

// 1101: the locked camera hands the left button to the selection.
void onToggleCameraLock(Workspace& ws, CommandHost& host);
// 1225: only a flag; nothing reads it yet.
void onToggleKeepCoherent(Workspace& ws, CommandHost& host);
// 1160: combo index 0-3 becomes the point size mode and the view is redrawn;
// no selection (or any other index) changes nothing and does not redraw.
void onPointSize(Workspace& ws, CommandHost& host);
// 1231: kept routed so its id stays enabled; it does nothing.
void onCreateMds3D(Workspace& ws, CommandHost& host);
// Ids with nothing to do of their own: controls whose value another command
// reads (1202-1204 by 1201, 1211 by 1212 and 1213, 1220 by 1221), 1214 and
// 1215, and 1170, whose row only asks for a redraw.
void onNothing(Workspace& ws, CommandHost& host);
// 1301: the atlas tab's "LOCK" only shows whether four viewports are up.
void onAtlasLock(Workspace& ws, CommandHost& host);
// 1240, 1241: the DTI and MDS magnifier insets on or off.
void onToggleDtiMagnifier(Workspace& ws, CommandHost& host);
void onToggleMdsMagnifier(Workspace& ws, CommandHost& host);
// 1401-1403: how fibers are drawn.
void onPresentLines(Workspace& ws, CommandHost& host);
void onPresentPoints(Workspace& ws, CommandHost& host);
void onPresentStreamTubes(Workspace& ws, CommandHost& host);
// 1404, 1405: what colours them.
void onColourByClass(Workspace& ws, CommandHost& host);
void onColourByOrientation(Workspace& ws, CommandHost& host);
// 1406: each segment by its direction (x red, y green, z blue).
inline constexpr int kColourByDirectionCommand = 1406;
void onColourByDirection(Workspace& ws, CommandHost& host);

// 1410-1415: the 3D view from the standard sides (axial from superior,
// sagittal from the left and from the right, coronal from anterior and from
// posterior), and back to the start-up view. They turn the camera of the
// layout shown (both 3D cameras beside the atlas).
inline constexpr int kViewAxialCommand = 1410;
inline constexpr int kViewSagittalLeftCommand = 1411;
inline constexpr int kViewSagittalRightCommand = 1412;
inline constexpr int kViewCoronalAnteriorCommand = 1413;
inline constexpr int kViewCoronalPosteriorCommand = 1414;
inline constexpr int kViewResetCommand = 1415;
void onViewAxial(Workspace& ws, CommandHost& host);
void onViewSagittalLeft(Workspace& ws, CommandHost& host);
void onViewSagittalRight(Workspace& ws, CommandHost& host);
void onViewCoronalAnterior(Workspace& ws, CommandHost& host);
void onViewCoronalPosterior(Workspace& ws, CommandHost& host);
void onViewReset(Workspace& ws, CommandHost& host);
// The keys of the view commands: Ctrl+1 ... Ctrl+5 in the order above,
// Ctrl+0 for the reset (no other command of the window uses them).
struct CommandKey {
    const char* keys;
    int id;
};
std::span<const CommandKey> viewCommandKeys();

// Update handlers: the check marks (and the 1251 label) from the state.
CommandUpdate updateCameraLock(const Workspace& ws);
CommandUpdate updateSelectionSingle(const Workspace& ws);
CommandUpdate updateSelectionBrush(const Workspace& ws);
CommandUpdate updateSelectByClass(const Workspace& ws);
CommandUpdate updateSelectionNone(const Workspace& ws);
CommandUpdate updateAddMode(const Workspace& ws);
CommandUpdate updateSubtractMode(const Workspace& ws);
CommandUpdate updateKeepCoherent(const Workspace& ws);
CommandUpdate updateDtiMagnifier(const Workspace& ws);
CommandUpdate updateMdsMagnifier(const Workspace& ws);
CommandUpdate updateAbstractionSwitch(const Workspace& ws);
CommandUpdate updateAtlasLock(const Workspace& ws);
CommandUpdate updateAtlasOverlay(const Workspace& ws);
CommandUpdate updatePresentLines(const Workspace& ws);
CommandUpdate updatePresentPoints(const Workspace& ws);
CommandUpdate updatePresentStreamTubes(const Workspace& ws);
CommandUpdate updateColourByClass(const Workspace& ws);
CommandUpdate updateColourByOrientation(const Workspace& ws);
CommandUpdate updateColourByDirection(const Workspace& ws);

}  // namespace vardel
