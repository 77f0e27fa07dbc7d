#pragma once

namespace vardel {

struct Workspace;
class CommandHost;

// "Line amount: %d" in the second status pane with the number of fibers the
// left set holds now: after every attempt to load (a refused or cancelled
// one leaves the set, and so the count, as it was) and after every switch
// between original and abstract lines, the pane tells what is shown.
void reportLineAmount(const Workspace& ws, CommandHost& host);

}  // namespace vardel
