#include "selection/classes.h"

#include <algorithm>

#include "data/fiber_set.h"
#include "selection/selection.h"

namespace vardel {
namespace {

size_t labelled(const FiberSet& set) {
    return std::min({set.fibers.size(), set.selected.size(), set.labels.size()});
}

bool anySelected(const FiberSet& set) {
    const size_t n = labelled(set);
    for (size_t i = 0; i < n; ++i)
        if (set.selected[i] == 1) return true;
    return false;
}

// The class of the first fiber in index order that is selected and has one.
int32_t firstSelectedClass(const FiberSet& set) {
    const size_t n = labelled(set);
    for (size_t i = 0; i < n; ++i)
        if (set.selected[i] == 1 && set.labels[i] >= 0) return set.labels[i];
    return -1;
}

void labelSelection(FiberSet& set, int32_t id) {
    const size_t n = labelled(set);
    for (size_t i = 0; i < n; ++i)
        if (set.selected[i] == 1) set.labels[i] = id;
}

}  // namespace

void createClassFromSelection(FiberSet& set) {
    if (!anySelected(set)) return;
    labelSelection(set, set.classCount);
    set.classCount += 1;
    clearSelection(set);
}

void setClassColour(const FiberSet& set, ClassPalette& palette, const Rgb& colour) {
    const int32_t chosen = firstSelectedClass(set);
    const int32_t target = chosen >= 0 ? chosen : std::max<int32_t>(set.classCount, 0);
    palette.classColours[static_cast<size_t>(target % kClassColourCount)] = colour;
}

void clearClassOfSelection(FiberSet& set) {
    labelSelection(set, -1);
    compactClassIds(set);
    clearSelection(set);
}

void addSelectionToClass(FiberSet& set) {
    const int32_t target = firstSelectedClass(set);
    if (target < 0) return;
    labelSelection(set, target);
    clearSelection(set);
}

void mergeSelectedClasses(FiberSet& set) {
    labelSelection(set, set.classCount);
    set.classCount += 1;
    compactClassIds(set);
    clearSelection(set);
}

// Divided in double like the palette's own entries, so a colour picked from
// the "Color Map" lands on the same floats as the entry it came from.
Rgb unpackButtonColour(uint32_t packed) {
    return {static_cast<float>((packed & 255u) / 255.0), static_cast<float>(((packed >> 8) & 255u) / 255.0),
            static_cast<float>(((packed >> 16) & 255u) / 255.0)};
}

void compactClassIds(FiberSet& set) {
    int32_t idLimit = std::max<int32_t>(set.classCount, 0);
    for (const int32_t l : set.labels) idLimit = std::max(idLimit, l + 1);

    // prefix[l] - 1 is the new id of l: the number of used ids below it.
    std::vector<int32_t> prefix(static_cast<size_t>(idLimit), 0);
    for (const int32_t l : set.labels)
        if (l >= 0) prefix[static_cast<size_t>(l)] = 1;
    for (size_t k = 1; k < prefix.size(); ++k) prefix[k] += prefix[k - 1];

    set.classCount = prefix.empty() ? 0 : prefix.back();
    for (int32_t& l : set.labels)
        if (l >= 0) l = prefix[static_cast<size_t>(l)] - 1;
}

void compactIds(std::span<int32_t> ids) {
    int32_t idLimit = 0;
    for (const int32_t id : ids) idLimit = std::max(idLimit, id + 1);
    std::vector<int32_t> prefix(static_cast<size_t>(idLimit), 0);
    for (const int32_t id : ids)
        if (id >= 0) prefix[static_cast<size_t>(id)] = 1;
    for (size_t k = 1; k < prefix.size(); ++k) prefix[k] += prefix[k - 1];
    for (int32_t& id : ids)
        if (id >= 0) id = prefix[static_cast<size_t>(id)] - 1;
}

}  // namespace vardel
