#pragma once

namespace vardel {

struct Workspace;
class CommandHost;

// 1001: reads a DTI fiber file, or a tractography file (.trk, .tck, .trx)
// with an optional tensor image, into the left set (several files chosen at
// once: one set, a class per file, openFiberFilesAsClasses) and reports the left
// set's fiber count in the second status pane, also when the dialog is
// cancelled or the file refused (the set, and so the count, is then
// unchanged). Unsaved classes of the left set are settled first
// (settleUnsavedWork): Cancel there ends the command before its dialog.
void onOpenDti(Workspace& ws, CommandHost& host);

}  // namespace vardel
