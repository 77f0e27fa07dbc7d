#pragma once

namespace vardel {

struct Workspace;
class CommandHost;

inline constexpr const char* kSaveClassesQuestion = "Save the classes of the current data set?";
inline constexpr const char* kSaveClassesCaption = "Unsaved Classes";

// Runs before every action that would lose the left set's unsaved work
// (opening another data set, New, closing the window). With unsaved work it
// asks kSaveClassesQuestion: Save runs "Save Result" and lets the action go
// on only once the work is saved (a cancelled save dialog or a failed save
// stops it); Discard lets it go on; Cancel stops it. Without unsaved work
// nothing is asked. Returns whether the action may go on.
bool settleUnsavedWork(Workspace& ws, CommandHost& host);

}  // namespace vardel
