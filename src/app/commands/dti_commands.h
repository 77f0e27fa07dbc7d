#pragma once

namespace vardel {

struct Workspace;
class CommandHost;

// 1001: reads a DTI fiber file into the left set and reports the fiber count
// in the second status pane ("Line amount: 0" when cancelled or refused).
void onOpenDti(Workspace& ws, CommandHost& host);

}  // namespace vardel
