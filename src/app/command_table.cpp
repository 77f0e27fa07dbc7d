#include "app/command_table.h"

#include <algorithm>

#include "app/command_host.h"
#include "app/commands/view_commands.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

// Command id -> handler. Rows are kept in id order; every id here reaches a
// working operation (commands whose feature is not built are absent).
constexpr CommandRoute kRoutes[] = {
    // id, string-table text, handler, redraw
    {1230, "Calculate 2D MDS", onCreateMds, true},
    {1231, "Calculate 3D MDS", onCreateMds3D, false},
};

constexpr UpdateRoute kUpdates[] = {
    {0, nullptr},
};

}  // namespace

std::span<const CommandRoute> commandRoutes() { return kRoutes; }
std::span<const UpdateRoute> updateRoutes() { return {kUpdates + 1, kUpdates + std::size(kUpdates)}; }

bool routeCommand(int id, Workspace& ws, CommandHost& host) {
    const auto routes = commandRoutes();
    const auto it = std::find_if(routes.begin(), routes.end(),
                                 [id](const CommandRoute& r) { return r.id == id; });
    if (it == routes.end()) return false;
    it->handler(ws, host);
    if (it->redraw) host.redraw();
    return true;
}

std::optional<CommandUpdate> updateCommand(int id, const Workspace& ws) {
    for (const UpdateRoute& u : updateRoutes())
        if (u.id == id) return u.handler(ws);
    return std::nullopt;
}

}  // namespace vardel
