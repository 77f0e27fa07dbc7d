#pragma once

#include <span>

namespace vardel {

struct Workspace;

// The commands that save or export something of the left set, each enabled
// only while there is something for it to write: fibers (DTI, configuration),
// an embedding (MDS), a closest-point table (DM), classes (Export Classes),
// classes or unsaved changes to them (Result: clearing every class can be
// saved too), regions (Regions).
std::span<const int> saveCommandIds();
// Whether save command `id` has something to write; true for other ids.
bool saveCommandEnabled(int id, const Workspace& ws);

}  // namespace vardel
