#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/outcome.h"
#include "selection/class_palette.h"

namespace vardel {

struct FiberSet;

// What "Create New Class" and "Merge Classes" say when a new class would
// bring the class count to kMaxClassCount (data/fiber_set.h).
inline constexpr const char* kClassLimitMessage =
    "No class can be added: a data set holds at most 1048575 classes.\n"
    "\"Merge Classes\" with nothing selected removes the class ids no fiber carries.";

// The five commands of manual labelling on a set's selection. Those that
// change labels end with nothing selected (committed). Only the limit on
// class ids makes one of them fail (with kClassLimitMessage, changing
// nothing); otherwise none has a message.

// 1111: the selected fibers form a new class with id classCount. With no
// fiber selected nothing happens. Ids left empty stay until a compaction.
// Refused when classCount + 1 would reach kMaxClassCount.
Outcome createClassFromSelection(FiberSet& set);
// 1112: the class of the first selected fiber that has one, or else the
// next class to be created (id classCount), takes the colour. The selection
// stays. An id beyond the palette colours its entry id % 92, the entry its
// fibers are drawn with.
void setClassColour(const FiberSet& set, ClassPalette& palette, const Rgb& colour);
// The class id setClassColour recolours now: that of the first selected
// fiber that has one, else classCount (the next class to be created).
int32_t classColourTarget(const FiberSet& set);
// 1113: the selected fibers lose their class; ids are compacted.
void clearClassOfSelection(FiberSet& set);
// 1114: every selected fiber joins the class of the first selected fiber
// that has one; with no such fiber nothing happens.
void addSelectionToClass(FiberSet& set);
// 1115: the selected fibers become one class, then ids are compacted, so
// classes whose fibers all moved disappear (with nothing selected only the
// compaction happens). The others merge into the lowest class id among the
// selected fibers whose fibers are all selected: the merged class is that
// class, grown, and keeps its colour (the palette entry of its id after
// compaction takes it). With no class selected whole the selection forms a
// new class, in the colour of the next class to be created (entry
// classCount, as "Class Color" with nothing selected sets it). Which fibers
// end up together is the same either way. Refused when a new class would
// bring the compacted count to kMaxClassCount.
Outcome mergeSelectedClasses(FiberSet& set, ClassPalette& palette);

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
