#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vardel {

struct FiberSet;
struct Workspace;

// How a pick writes `selected`: a single pick toggles, a brush or lasso
// writes the brush value.
enum class PickMode { Toggle, SetBrushValue };

// A fiber the mouse can select: visible and passing the filters. Flags
// missing at i read as a freshly loaded fiber's.
bool isPickable(const FiberSet& set, int i);

// 1 in Add mode, 0 in Sub mode: what brush and lasso strokes write.
uint8_t brushValue(const Workspace& ws);

// selected := previousSelection: undoes the picks made since the last commit
// (the hover preview lives only in `selected`).
void restoreSelection(FiberSet& set);
// previousSelection := selected.
void commitSelection(FiberSet& set);

// Writes `selected[i]` by the mode, then, with "Class" ticked and fiber i in
// a class, gives every fiber of that class the same value.
void selectFiber(Workspace& ws, int i, PickMode mode);

// Sets every listed fiber to `value` and, with "Class" ticked, every fiber of
// their classes. The same as selectFiber with the brush value one index
// after the other (all writes give the same value), in one pass.
void selectFibers(Workspace& ws, const std::vector<int>& fibers, uint8_t value);

// 1105: nothing selected, committed.
void clearSelection(FiberSet& set);
// 1106: the selected fibers become invisible; then nothing is selected.
void hideSelected(FiberSet& set);
// 1107: the fibers not selected become invisible; then nothing is selected
// (with nothing selected every fiber is hidden).
void hideOthers(FiberSet& set);
// 1109: every fiber visible again; the selection is left as it is.
void showAll(FiberSet& set);

// Adds every fiber of class `classId` to the selection and commits, as a
// class-wide pick would; hidden and filtered fibers of the class are taken
// too, since the list names the class, not what is drawn. Returns the number
// of fibers of the class (0 when none carries the id: nothing changes).
int selectClass(FiberSet& set, int classId);

// The text of status pane 120: "Selected line amount: %d" followed by the
// average cached length and mean FA of the selected fibers (" Average
// length: %f", " Average fa: %f"), summed and divided in float. With nothing
// selected there is nothing to average: the amount alone.
std::string selectionStatusText(const FiberSet& set);

}  // namespace vardel
