#pragma once

namespace vardel {

struct FiberSet;
struct Workspace;

inline constexpr const char* kNoRightSetMessage = "Please load the right data set!";

// Empties the atlas: every fiber, table, label, flag, histogram, drawing
// array, class curve and abstraction backup goes, the histograms return to
// 50 zero bins. The normalisation (centre, scale), the bounds,
// distancesValid, embeddingLoaded and the illumination state stay, so an
// overlay keeps drawing in the frame it was given.
void clearAtlas(FiberSet& set);

// "Show": the right set takes the left set's centre and scale (on and off
// alike), so both are drawn in one frame, then the overlay flag flips.
// Before any left set is loaded there is no frame to share: nothing changes
// and false is returned.
bool toggleAtlasOverlay(Workspace& ws);

}  // namespace vardel
