#include "app/commands/save_enabling.h"

#include <algorithm>

#include "analysis/embedding.h"
#include "app/commands/data_file_commands.h"
#include "app/commands/fiber_files_commands.h"
#include "selection/unsaved_work.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

constexpr int kSaveDti = 1002, kSaveMds = 1004, kSaveDm = 1006, kSaveResult = 1008, kSaveConfig = 1012,
              kSaveRegions = 1192;
constexpr int kSaveCommands[] = {kSaveDti,    kSaveMds,     kSaveDm,     kSaveResult,
                                 kSaveConfig, kSaveRegions, kExportClassesCommand};

bool anyClassified(const FiberSet& set) {
    const size_t n = std::min(set.labels.size(), set.fibers.size());
    return std::any_of(set.labels.begin(), set.labels.begin() + static_cast<std::ptrdiff_t>(n),
                       [](int32_t l) { return l >= 0; });
}

}  // namespace

std::span<const int> saveCommandIds() { return kSaveCommands; }

bool saveCommandEnabled(int id, const Workspace& ws) {
    const FiberSet& set = ws.leftSet;
    switch (id) {
    case kSaveDti: return !set.fibers.empty();
    case kSaveConfig: return !set.fibers.empty() || !set.originalFibers.empty();
    case kSaveMds: return hasEmbedding(set);
    case kSaveDm: return hasClosestPointTable(set);
    case kSaveResult: return !set.fibers.empty() && (anyClassified(set) || hasUnsavedWork(ws));
    case kSaveRegions: return !ws.selectionRegions.empty();
    case kExportClassesCommand: return anyClassified(set);
    default: return true;
    }
}

}  // namespace vardel
