#pragma once

namespace vardel {

struct Workspace;
class CommandHost;

// 1502: the along-tract profiles (kDefaultProfileNodes nodes) of the
// classes of the selected fibers, of every class when no selected fiber
// has one, or of all fibers when there are no classes; sampled in the
// NIfTI image opened with Open Volume when there is one, else from the FA
// the fibers keep. Shown in the "Profiles" window; fibers without FA of
// their own (and no image) are refused with a message.
void onProfiles(Workspace& ws, CommandHost& host);

}  // namespace vardel
