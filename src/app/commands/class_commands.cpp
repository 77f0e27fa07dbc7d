#include "app/commands/class_commands.h"

#include "app/command_host.h"
#include "selection/classes.h"
#include "workspace/workspace.h"

namespace vardel {

void onCreateClass(Workspace& ws, CommandHost&) { createClassFromSelection(ws.leftSet); }

void onClassColour(Workspace& ws, CommandHost& host) {
    setClassColour(ws.leftSet, classPalette(), unpackButtonColour(host.colourButton(1112)));
}

void onClearClass(Workspace& ws, CommandHost&) { clearClassOfSelection(ws.leftSet); }
void onAddLines(Workspace& ws, CommandHost&) { addSelectionToClass(ws.leftSet); }
void onMergeClasses(Workspace& ws, CommandHost&) { mergeSelectedClasses(ws.leftSet); }

}  // namespace vardel
