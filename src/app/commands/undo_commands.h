#pragma once

#include <functional>
#include <string>

namespace vardel {

struct Workspace;
class CommandHost;

// Command ids of undo and redo (quick-access buttons, Ctrl+Z and
// Ctrl+Shift+Z).
inline constexpr int kUndoCommand = 57643;
inline constexpr int kRedoCommand = 57644;

// Runs `change` as one undo step called `name`: the undoable state is
// captured before and only what changed is stored. A replaced left fiber
// list (before or during the change) clears the history instead, and box
// memberships follow it. Steps with the same non-zero `mergeKey` in a row
// become one. Returns whether a step was stored.
bool recordUndoStep(Workspace& ws, const std::string& name, const std::function<void()>& change,
                    int mergeKey = 0);

// How the routing runs command `id`: undo and redo run as they are, every
// other command as an undo step named undoStepName(id, text). The moves of
// one slider (of one box, for the box sliders) in a row fold into one step:
// a drag is one step, not dozens that would push older work out of reach.
// A command that changed the committed selection refreshes status pane 120.
void runUndoable(int id, const char* text, Workspace& ws, CommandHost& host, const std::function<void()>& handler);

// The name the status bar gives the step of command `id` ("Merge Classes"),
// the ribbon's words where it has them, otherwise the command's text.
std::string undoStepName(int id, const char* text);

// Undo and redo: the step's state comes back, the status bar says which
// step ("Undo: Merge Classes", or that there is nothing to undo), the
// selection counts and the box controls follow.
void onUndo(Workspace& ws, CommandHost& host);
void onRedo(Workspace& ws, CommandHost& host);

}  // namespace vardel
