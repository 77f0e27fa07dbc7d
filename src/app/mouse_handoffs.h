#pragma once

#include "workspace/mouse.h"

namespace vardel {

class CommandHost;

// The gestures the navigation code hands on: the selection takes the left
// button while the camera is locked, the filter widgets take drags begun in
// them. A hook stays empty until its feature exists; `host` is where those
// features report (the selection's counts go to status pane 120).
MouseHandoffs makeMouseHandoffs(CommandHost& host);

}  // namespace vardel
