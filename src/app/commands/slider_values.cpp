#include "app/commands/slider_values.h"

#include <cstdio>

#include "app/command_host.h"
#include "app/commands/classification_commands.h"
#include "app/commands/distance_commands.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::string position(const char* name, CommandHost& host, int id) {
    return std::string(name) + ": " + std::to_string(host.slider(id).position);
}

// The classes applyLinkageLevel would make: level L gives L + 1 clusters
// while the hierarchy of the current fibers exists and L is one of its rows.
std::string linkageLevelText(const Workspace& ws, int level) {
    std::string text = "Level " + std::to_string(level);
    const FiberSet& set = ws.leftSet;
    const size_t n = static_cast<size_t>(set.fiberCount());
    if (level >= 0 && static_cast<size_t>(level) < n && set.linkageTable.size() == n * n)
        text += ": " + std::to_string(level + 1) + (level == 0 ? " class" : " classes");
    return text;
}

}  // namespace

std::optional<std::string> sliderValueText(int id, const Workspace& ws, CommandHost& host) {
    switch (id) {
    case 1123: return position("Size", host, id);
    case 1124: return position("X", host, id);
    case 1125: return position("Y", host, id);
    case 1126: return position("Z", host, id);
    case 1150: return position("YZ plane", host, id);
    case 1151: return position("XZ plane", host, id);
    case 1152: return position("XY plane", host, id);
    case kAlphaSlider: return format("Alpha: %.2f", host.slider(id).fraction());
    case kBetaSlider: return format("Beta: %.2f", host.slider(id).fraction());
    case 1213: return embeddingClusteringDescription(host);
    case 1222: return linkageLevelText(ws, host.slider(id).position);
    default: return std::nullopt;
    }
}

}  // namespace vardel
