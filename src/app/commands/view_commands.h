#pragma once

namespace vardel {

struct Workspace;
class CommandHost;

// 1230: the 2D embedding is not computed here; embeddings come from files.
void onCreateMds(Workspace& ws, CommandHost& host);
// 1231: kept routed so its id stays enabled; it does nothing.
void onCreateMds3D(Workspace& ws, CommandHost& host);

}  // namespace vardel
