#include "app/mouse_handoffs.h"

#include "app/command_host.h"

namespace vardel {

MouseHandoffs makeMouseHandoffs(CommandHost&) {
    MouseHandoffs hooks;
    return hooks;
}

}  // namespace vardel
