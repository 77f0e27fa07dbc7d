#include "selection/classes.h"

#include <algorithm>

#include "data/fiber_set.h"
#include "selection/class_names.h"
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

// One more than the largest id in use or classCount, whichever is larger.
int32_t idLimitOf(const FiberSet& set) {
    int32_t limit = std::max<int32_t>(set.classCount, 0);
    for (const int32_t l : set.labels) limit = std::max(limit, l + 1);
    return limit;
}

constexpr uint8_t kHasSelected = 1, kHasUnselected = 2;

// Per class id whether it has selected and unselected fibers.
std::vector<uint8_t> classMembership(const FiberSet& set) {
    std::vector<uint8_t> membership(static_cast<size_t>(idLimitOf(set)), 0);
    const size_t n = labelled(set);
    for (size_t i = 0; i < set.labels.size(); ++i) {
        if (set.labels[i] < 0) continue;
        const bool selected = i < n && set.selected[i] == 1;
        membership[static_cast<size_t>(set.labels[i])] |= selected ? kHasSelected : kHasUnselected;
    }
    return membership;
}

// The class the selection merges into: the lowest id whose fibers are all
// selected, -1 when there is none.
int32_t classSelectedWhole(const std::vector<uint8_t>& membership) {
    for (size_t k = 0; k < membership.size(); ++k)
        if (membership[k] == kHasSelected) return static_cast<int32_t>(k);
    return -1;
}

// The class count after compaction when the selection forms a new class:
// the ids still carried by an unselected fiber, and the new one.
int64_t countWithNewClass(const std::vector<uint8_t>& membership) {
    int64_t count = 1;
    for (const uint8_t m : membership) count += (m & kHasUnselected) != 0;
    return count;
}

}  // namespace

static_assert(kMaxClassCount - 1 == 1048575, "kClassLimitMessage names the limit");

Outcome createClassFromSelection(FiberSet& set) {
    if (!anySelected(set)) return Outcome::done();
    if (int64_t{set.classCount} + 1 >= kMaxClassCount) return Outcome::failed(kClassLimitMessage);
    // A name left beyond the classes (from before a clustering) is not the new class's.
    if (set.classNames.size() > static_cast<size_t>(std::max(set.classCount, 0)))
        set.classNames.resize(static_cast<size_t>(std::max(set.classCount, 0)));
    labelSelection(set, set.classCount);
    set.classCount += 1;
    clearSelection(set);
    return Outcome::done();
}

int32_t classColourTarget(const FiberSet& set) {
    const int32_t chosen = firstSelectedClass(set);
    return chosen >= 0 ? chosen : std::max<int32_t>(set.classCount, 0);
}

void setClassColour(const FiberSet& set, ClassPalette& palette, const Rgb& colour) {
    palette.classColours[static_cast<size_t>(classColourTarget(set) % kClassColourCount)] = colour;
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

Outcome mergeSelectedClasses(FiberSet& set, ClassPalette& palette) {
    const bool any = anySelected(set);
    int32_t into = -1;
    if (any) {
        const std::vector<uint8_t> membership = classMembership(set);
        into = classSelectedWhole(membership);
        if (into < 0 && countWithNewClass(membership) >= kMaxClassCount) return Outcome::failed(kClassLimitMessage);
    }
    // Labelling the selection with the class it merges into, rather than
    // with a new id, groups the same fibers; the class keeps its place
    // among the ids and its colour.
    const int32_t id = into >= 0 ? into : std::max<int32_t>(set.classCount, 0);
    const Rgb colour = palette.classColours[static_cast<size_t>(id % kClassColourCount)];
    if (into < 0 && set.classNames.size() > static_cast<size_t>(id)) set.classNames.resize(static_cast<size_t>(id));
    labelSelection(set, id);
    if (into < 0) set.classCount = id + 1;
    compactClassIds(set);
    // Compaction moves ids down but not the palette: the merged class's
    // colour follows it to its new id.
    if (any) {
        const size_t n = labelled(set);
        for (size_t i = 0; i < n; ++i) {
            if (set.selected[i] != 1) continue;
            palette.classColours[static_cast<size_t>(set.labels[i] % kClassColourCount)] = colour;
            break;
        }
    }
    clearSelection(set);
    return Outcome::done();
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

    // Names follow their classes to the new ids; unused ids lose theirs.
    std::vector<int32_t> newId(prefix.size(), -1);
    for (size_t k = 0; k < prefix.size(); ++k)
        if (prefix[k] > (k ? prefix[k - 1] : 0)) newId[k] = prefix[k] - 1;
    renumberClassNames(set.classNames, newId);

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
