#pragma once

#include <optional>
#include <string>

namespace vardel {

struct Workspace;
class CommandHost;

// What a ribbon slider's position means, in the units its command uses, for
// the tip shown while it is dragged and as its tool tip: the linkage level
// with the number of classes it gives, alpha and beta as the distance
// command reads them, the 2D clustering parameter, and the positions of the
// box and slice sliders. Nothing for an id that is no slider.
std::optional<std::string> sliderValueText(int id, const Workspace& ws, CommandHost& host);

}  // namespace vardel
