#include "selection/selection.h"

#include <algorithm>
#include <cstdio>

#include "data/fiber_set.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

uint8_t flagOr(const std::vector<uint8_t>& flags, int i, uint8_t absent) {
    return i >= 0 && i < static_cast<int>(flags.size()) ? flags[static_cast<size_t>(i)] : absent;
}

// Fibers that have a selection entry: the arrays are sized with the fiber
// list, but a set being rebuilt may briefly hold fewer.
size_t selectable(const FiberSet& set) { return std::min(set.fibers.size(), set.selected.size()); }

}  // namespace

bool isPickable(const FiberSet& set, int i) {
    return flagOr(set.visible, i, 1) == 1 && flagOr(set.passesFilter, i, 1) == 1;
}

uint8_t brushValue(const Workspace& ws) { return ws.subtractMode == 0 ? 1 : 0; }

void restoreSelection(FiberSet& set) {
    const size_t n = std::min(set.selected.size(), set.previousSelection.size());
    std::copy_n(set.previousSelection.begin(), n, set.selected.begin());
}

void commitSelection(FiberSet& set) { set.previousSelection = set.selected; }

void selectFiber(Workspace& ws, int i, PickMode mode) {
    FiberSet& set = ws.leftSet;
    if (i < 0 || static_cast<size_t>(i) >= selectable(set)) return;
    uint8_t& s = set.selected[static_cast<size_t>(i)];
    s = mode == PickMode::Toggle ? static_cast<uint8_t>(1 - s) : brushValue(ws);
    if (!ws.selectByClass || static_cast<size_t>(i) >= set.labels.size()) return;
    const int32_t label = set.labels[static_cast<size_t>(i)];
    if (label < 0) return;
    const size_t n = std::min(selectable(set), set.labels.size());
    for (size_t k = 0; k < n; ++k)
        if (set.labels[k] == label) set.selected[k] = s;
}

void selectFibers(Workspace& ws, const std::vector<int>& fibers, uint8_t value) {
    FiberSet& set = ws.leftSet;
    const size_t n = selectable(set);
    std::vector<uint8_t> classTaken;
    for (const int i : fibers) {
        if (i < 0 || static_cast<size_t>(i) >= n) continue;
        set.selected[static_cast<size_t>(i)] = value;
        if (!ws.selectByClass || static_cast<size_t>(i) >= set.labels.size()) continue;
        const int32_t label = set.labels[static_cast<size_t>(i)];
        if (label < 0) continue;
        if (classTaken.size() <= static_cast<size_t>(label)) classTaken.resize(static_cast<size_t>(label) + 1, 0);
        classTaken[static_cast<size_t>(label)] = 1;
    }
    if (classTaken.empty()) return;
    const size_t labelled = std::min(n, set.labels.size());
    for (size_t k = 0; k < labelled; ++k) {
        const int32_t label = set.labels[k];
        if (label >= 0 && static_cast<size_t>(label) < classTaken.size() && classTaken[static_cast<size_t>(label)])
            set.selected[k] = value;
    }
}

void clearSelection(FiberSet& set) {
    std::fill(set.selected.begin(), set.selected.end(), 0);
    commitSelection(set);
}

void hideSelected(FiberSet& set) {
    const size_t n = std::min(set.selected.size(), set.visible.size());
    for (size_t i = 0; i < n; ++i)
        if (set.selected[i] == 1) set.visible[i] = 0;
    clearSelection(set);
}

void hideOthers(FiberSet& set) {
    const size_t n = std::min(set.selected.size(), set.visible.size());
    for (size_t i = 0; i < n; ++i)
        if (set.selected[i] == 0) set.visible[i] = 0;
    clearSelection(set);
}

void showAll(FiberSet& set) { std::fill(set.visible.begin(), set.visible.end(), 1); }

int selectClass(FiberSet& set, int classId) {
    if (classId < 0) return 0;
    const size_t n = std::min(selectable(set), set.labels.size());
    int members = 0;
    for (size_t k = 0; k < n; ++k) {
        if (set.labels[k] != classId) continue;
        set.selected[k] = 1;
        ++members;
    }
    if (members > 0) commitSelection(set);
    return members;
}

std::string selectionStatusText(const FiberSet& set) {
    int count = 0;
    float lengthSum = 0.0f, faSum = 0.0f;
    const size_t n = selectable(set);
    for (size_t i = 0; i < n; ++i) {
        if (set.selected[i] != 1) continue;
        ++count;
        lengthSum += set.fibers[i].length;
        faSum += set.fibers[i].meanFA;
    }
    char text[160];
    if (count == 0) {
        std::snprintf(text, sizeof text, "Selected line amount: %d", count);
    } else {
        const float c = static_cast<float>(count);
        const float averageLength = lengthSum / c;
        const float averageFa = faSum / c;
        std::snprintf(text, sizeof text, "Selected line amount: %d Average length: %f Average fa: %f", count,
                      static_cast<double>(averageLength), static_cast<double>(averageFa));
    }
    return text;
}

}  // namespace vardel
