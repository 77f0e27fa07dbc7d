#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "selection/class_palette.h"

namespace vardel {

struct FiberSet;

// The five commands of manual labelling on a set's selection. Those that
// change labels end with nothing selected (committed); none shows a message.

// 1111: the selected fibers form a new class with id classCount. With no
// fiber selected nothing happens. Ids left empty stay until a compaction.
void createClassFromSelection(FiberSet& set);
// 1112: the class of the first selected fiber that has one, or else the
// next class to be created (id classCount), takes the colour. The selection
// stays. An id beyond the palette colours its entry id % 92, the entry its
// fibers are drawn with.
void setClassColour(const FiberSet& set, ClassPalette& palette, const Rgb& colour);
// 1113: the selected fibers lose their class; ids are compacted.
void clearClassOfSelection(FiberSet& set);
// 1114: every selected fiber joins the class of the first selected fiber
// that has one; with no such fiber nothing happens.
void addSelectionToClass(FiberSet& set);
// 1115: the selected fibers form a new class, then ids are compacted, so
// classes whose fibers all moved disappear (with nothing selected only the
// compaction happens).
void mergeSelectedClasses(FiberSet& set);

// A packed colour button value (red in the low byte) as floats in 0..1.
Rgb unpackButtonColour(uint32_t packed);

// Renumbers the class ids in use to 0 .. k-1 in their order; classCount := k.
// Every label of 0 or more takes part, also one at or above classCount (a
// result file may bring such ids), so no id can index past the counts;
// negative labels stay as they are.
void compactClassIds(FiberSet& set);
// The same renumbering on a row of ids (used by the linkage table): the ids
// that occur are numbered 0, 1, ... in increasing order. Negative entries
// stay as they are.
void compactIds(std::span<int32_t> ids);

}  // namespace vardel
