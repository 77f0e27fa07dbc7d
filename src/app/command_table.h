#pragma once

#include <optional>
#include <span>
#include <string>

namespace vardel {

struct Workspace;
class CommandHost;

using CommandHandler = void (*)(Workspace&, CommandHost&);

// One row of the routing table: a command id, its string-table text, the
// handler, and whether the view is redrawn after it.
struct CommandRoute {
    int id;
    const char* text;
    CommandHandler handler;
    bool redraw;
};

// What an update handler tells the ribbon about one control.
struct CommandUpdate {
    bool checked = false;
    std::optional<std::string> text;  // only 1251 sets its label
    bool keep = false;                // leave the control as it is
};
using UpdateHandler = CommandUpdate (*)(const Workspace&);

struct UpdateRoute {
    int id;
    UpdateHandler handler;
};

std::span<const CommandRoute> commandRoutes();
std::span<const UpdateRoute> updateRoutes();

inline constexpr const char* kOutOfMemoryMessage =
    "There is not enough memory to finish this command.";

// The row of `id`, or null.
const CommandRoute* findRoute(int id);
// Runs the command's handler and, where the table says so, redraws; a
// handler that runs out of memory shows kOutOfMemoryMessage instead of
// ending the program. Returns false when no route exists for the id.
bool routeCommand(int id, Workspace& ws, CommandHost& host);
// Runs a command as a ribbon control issues it: as routeCommand, and the
// view is redrawn once the command has finished whenever it showed a dialog
// (file dialog, message box or progress), so that no stale picture stays
// under a closed dialog.
bool issueCommand(int id, Workspace& ws, CommandHost& host);
// The update handler's answer, or nothing when the id has none.
std::optional<CommandUpdate> updateCommand(int id, const Workspace& ws);

}  // namespace vardel
