#pragma once

namespace vardel {

struct Workspace;
class CommandHost;

// The "Manual Labeling" panel, on the left set's selection. A new class
// that would pass the limit on class ids is refused with a warning.
void onCreateClass(Workspace& ws, CommandHost& host);   // 1111
void onClassColour(Workspace& ws, CommandHost& host);   // 1112, with colour button 1112
void onClearClass(Workspace& ws, CommandHost& host);    // 1113
void onAddLines(Workspace& ws, CommandHost& host);      // 1114
void onMergeClasses(Workspace& ws, CommandHost& host);  // 1115

}  // namespace vardel
