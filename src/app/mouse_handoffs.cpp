#include "app/mouse_handoffs.h"

#include "app/command_host.h"
#include "workspace/filter_widget_drag.h"

namespace vardel {

MouseHandoffs makeMouseHandoffs(CommandHost&) {
    MouseHandoffs hooks;
    hooks.dragFilterWidget = dragFilterWidget;
    hooks.applyRangeFilters = [](Workspace& ws) { applyRangeFilters(ws); };
    return hooks;
}

}  // namespace vardel
