#pragma once

#include <string>

namespace vardel {

struct Workspace;
class CommandHost;

// What the rows of the class list do to the left set (selecting a class is
// selectClassFromList, selection_commands.h). Each is one undo step;
// `classId` -1 stands for the fibers without a class.

// The class's fibers shown or hidden.
void showClassFromList(Workspace& ws, CommandHost& host, int classId, bool shown);
// Only the class's fibers shown ("solo").
void showOnlyClassFromList(Workspace& ws, CommandHost& host, int classId);
// The class takes `name` (an empty name, or its default one, gives it its
// default back). Unclassified fibers have no name to change.
void renameClassFromList(Workspace& ws, CommandHost& host, int classId, const std::string& name);

}  // namespace vardel
