#include "app/commands/class_commands.h"

#include "app/command_host.h"
#include "selection/classes.h"
#include "workspace/workspace.h"

namespace vardel {

namespace {

void warnIfRefused(const Outcome& outcome, CommandHost& host) {
    if (outcome.kind == Outcome::Failed) host.messageBox(outcome.message, "Warning!");
}

}  // namespace

void onCreateClass(Workspace& ws, CommandHost& host) { warnIfRefused(createClassFromSelection(ws.leftSet), host); }

void onClassColour(Workspace& ws, CommandHost& host) {
    setClassColour(ws.leftSet, classPalette(), unpackButtonColour(host.colourButton(1112)));
}

void onClearClass(Workspace& ws, CommandHost&) { clearClassOfSelection(ws.leftSet); }
void onAddLines(Workspace& ws, CommandHost&) { addSelectionToClass(ws.leftSet); }
void onMergeClasses(Workspace& ws, CommandHost& host) {
    warnIfRefused(mergeSelectedClasses(ws.leftSet, classPalette()), host);
}

}  // namespace vardel
