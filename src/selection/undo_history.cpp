/*
 * Keeps an undo history of the left fiber set's labels, visibility, filter state, committed
 * selection, class colours and names, selection boxes and regions. A caller takes
 * captureUndoableState before a command and passes it to record afterwards. diff turns the two
 * into a Step holding only what changed: entry by entry for lists that kept their length, whole
 * otherwise. Steps recorded with the same nonzero merge key while merging is open are folded into
 * one; undo and redo close merging. done_ and undone_ hold the steps, bytes_ sums their bytes(),
 * and trim drops the oldest steps past the step or byte limit.
 */
#include "selection/undo_history.h"

#include <algorithm>
#include <iterator>
#include <type_traits>

#include "selection/class_names.h"
#include "selection/selection.h"
#include "selection/selection_boxes.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

bool samePlacement(const Vec3& centreA, float halfA, const Vec3& centreB, float halfB) {
    return centreA.x == centreB.x && centreA.y == centreB.y && centreA.z == centreB.z && halfA == halfB;
}
bool samePlacement(const BoxGeometry& a, const BoxGeometry& b) {
    return samePlacement(a.centre, a.halfSize, b.centre, b.halfSize);
}

// Unequal lengths compare unequal through the four-iterator std::equal. Colour counts here but not
// in samePlacement.
bool sameGeometry(const std::vector<BoxGeometry>& a, const std::vector<BoxGeometry>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const BoxGeometry& x, const BoxGeometry& y) {
        return samePlacement(x, y) && x.colour == y.colour;
    });
}

template <typename T, typename Container>
ArrayChange<T> changeOf(const Container& before, const Container& after) {
    ArrayChange<T> change;
    if (before.size() != after.size()) {
        change.whole = true;
        change.before.assign(before.begin(), before.end());
        change.after.assign(after.begin(), after.end());
        return change;
    }
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i] == after[i]) continue;
        change.index.push_back(static_cast<uint32_t>(i));
        change.before.push_back(before[i]);
        change.after.push_back(after[i]);
    }
    // Drops spare capacity left by push_back, so stored steps hold only their entries.
    change.index.shrink_to_fit();
    change.before.shrink_to_fit();
    change.after.shrink_to_fit();
    return change;
}

// Entries of a list that kept its length are written one by one; a list
// that changed length is replaced whole (only std::vector ever does).
template <typename T, typename Container>
void applyChange(const ArrayChange<T>& change, bool forward, Container& target) {
    if (change.whole) {
        if constexpr (std::is_same_v<Container, std::vector<T>>) target = forward ? change.after : change.before;
        return;
    }
    const std::vector<T>& values = forward ? change.after : change.before;
    // Indices beyond the target's current length are skipped rather than written.
    for (size_t k = 0; k < change.index.size(); ++k)
        if (change.index[k] < target.size()) target[change.index[k]] = values[k];
}

// One change that has the effect of `older` followed by `newer`.
template <typename T>
ArrayChange<T> foldChanges(const ArrayChange<T>& older, const ArrayChange<T>& newer) {
    if (older.empty()) return newer;
    if (newer.empty()) return older;
    // With either side whole, the full lists before and after are rebuilt. A per-index change
    // applied backwards to newer.before, the state between the two, recovers the state before
    // older. Lists of equal length are turned back into a per-index change.
    if (older.whole || newer.whole) {
        ArrayChange<T> folded;
        folded.whole = true;
        if (older.whole) {
            folded.before = older.before;
        } else {
            folded.before = newer.before;  // the state after `older`
            applyChange(older, false, folded.before);
        }
        if (newer.whole) {
            folded.after = newer.after;
        } else {
            folded.after = older.after;  // the state after `older`
            applyChange(newer, true, folded.after);
        }
        if (folded.before.size() == folded.after.size()) return changeOf<T>(folded.before, folded.after);
        return folded;
    }
    // Both index lists are ascending, so a merge walk keeps the result ascending. An index in both
    // takes older's before and newer's after, and it vanishes when they are equal: older 0 to 1,
    // then newer 1 to 0 at index 2, leaves nothing.
    ArrayChange<T> folded;
    size_t a = 0, b = 0;
    const auto keep = [&folded](uint32_t index, const T& before, const T& after) {
        if (before == after) return;
        folded.index.push_back(index);
        folded.before.push_back(before);
        folded.after.push_back(after);
    };
    while (a < older.index.size() || b < newer.index.size()) {
        if (b == newer.index.size() || (a < older.index.size() && older.index[a] < newer.index[b])) {
            keep(older.index[a], older.before[a], older.after[a]);
            ++a;
        } else if (a == older.index.size() || newer.index[b] < older.index[a]) {
            keep(newer.index[b], newer.before[b], newer.after[b]);
            ++b;
        } else {
            keep(older.index[a], older.before[a], newer.after[b]);
            ++a;
            ++b;
        }
    }
    return folded;
}

// Inputs here and in plus must be sorted ascending, as std::set_difference and std::set_union
// require.
std::vector<int> minus(const std::vector<int>& a, const std::vector<int>& b) {
    std::vector<int> out;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

std::vector<int> plus(const std::vector<int>& a, const std::vector<int>& b) {
    std::vector<int> out;
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

std::vector<int> sortedCopy(std::vector<int> v) {
    std::sort(v.begin(), v.end());
    return v;
}

std::vector<BoxGeometry> geometryOf(const std::vector<SelectionBox>& boxes) {
    std::vector<BoxGeometry> out;
    out.reserve(boxes.size());
    for (const SelectionBox& b : boxes) out.push_back({b.centre, b.halfSize, b.colour});
    return out;
}

// Puts the boxes in the given placement; a box whose placement is unchanged
// at its id keeps its members, the others have theirs computed again.
void placeBoxes(Workspace& ws, const std::vector<BoxGeometry>& geometry) {
    std::vector<SelectionBox> boxes;
    boxes.reserve(geometry.size());
    for (size_t k = 0; k < geometry.size(); ++k) {
        SelectionBox box;
        box.centre = geometry[k].centre;
        box.halfSize = geometry[k].halfSize;
        box.colour = geometry[k].colour;
        // Colour is not compared, so a colour-only change costs no member computation. Members are
        // moved out of the old boxes, and the old list is replaced below, so the moved-from boxes
        // are never read again.
        const bool kept = k < ws.selectionBoxes.size() &&
                          samePlacement(ws.selectionBoxes[k].centre, ws.selectionBoxes[k].halfSize,
                                        geometry[k].centre, geometry[k].halfSize);
        box.members = kept ? std::move(ws.selectionBoxes[k].members) : boxMembers(ws.leftSet, box);
        boxes.push_back(std::move(box));
    }
    ws.selectionBoxes = std::move(boxes);
}

// The six entries, in order, are length low and high, FA low and high, and curvature low and high;
// setFilterBounds reads them back in that order.
FilterBounds filterBoundsOf(const Workspace& ws) {
    return {ws.lengthFilterLow, ws.lengthFilterHigh, ws.faFilterLow,
            ws.faFilterHigh,    ws.curvatureFilterLow, ws.curvatureFilterHigh};
}

void setFilterBounds(Workspace& ws, const FilterBounds& b) {
    ws.lengthFilterLow = b[0];
    ws.lengthFilterHigh = b[1];
    ws.faFilterLow = b[2];
    ws.faFilterHigh = b[3];
    ws.curvatureFilterLow = b[4];
    ws.curvatureFilterHigh = b[5];
}

template <typename T>
size_t capacityBytes(const std::vector<T>& v) {
    return v.capacity() * sizeof(T);
}

// The masks a step keeps alive count with it.
size_t regionBytes(const std::vector<SelectionRegion>& regions) {
    size_t bytes = capacityBytes(regions);
    for (const SelectionRegion& r : regions)
        if (r.mask) bytes += r.mask->inside.capacity() + capacityBytes(r.mask->outline);
    return bytes;
}

size_t namesBytes(const std::vector<std::string>& names) {
    size_t bytes = capacityBytes(names);
    for (const std::string& n : names) bytes += n.capacity();
    return bytes;
}

}  // namespace

// Takes full copies: boxes as geometry without members, and class colours from the global palette.
// Call it before the command whose change record will store.
UndoableState captureUndoableState(const Workspace& ws) {
    UndoableState s;
    s.labels = ws.leftSet.labels;
    s.classCount = ws.leftSet.classCount;
    s.visible = ws.leftSet.visible;
    s.passesFilter = ws.leftSet.passesFilter;
    s.filterBounds = filterBoundsOf(ws);
    s.previousSelection = ws.leftSet.previousSelection;
    s.classColours = classPalette().classColours;
    s.classNames = ws.leftSet.classNames;
    s.boxes = geometryOf(ws.selectionBoxes);
    s.boxCommonFibers = ws.boxCommonFibers;
    s.regions = ws.selectionRegions;
    return s;
}

// True when the step records no change. record drops such a step, and a fold that reaches it.
bool UndoHistory::Step::empty() const {
    return labels.empty() && classCountBefore == classCountAfter && visible.empty() && passesFilter.empty() &&
           boundsBefore == boundsAfter && committed.empty() && colours.empty() && !namesChanged && !boxesChanged &&
           commonRemoved.empty() && commonAdded.empty() && !regionsChanged;
}

// Adds the heap capacity of the strings and vectors to the step's own size. bytes_ is kept as the
// sum of this over stored steps, so a step is measured again around any change to it.
size_t UndoHistory::Step::bytes() const {
    return sizeof(Step) + name.capacity() + labels.bytes() + visible.bytes() + passesFilter.bytes() +
           committed.bytes() + colours.bytes() + namesBytes(namesBefore) + namesBytes(namesAfter) +
           capacityBytes(boxesBefore) + capacityBytes(boxesAfter) + capacityBytes(commonRemoved) +
           capacityBytes(commonAdded) + regionBytes(regionsBefore) + regionBytes(regionsAfter);
}

UndoHistory::Step UndoHistory::diff(const std::string& name, int mergeKey, const UndoableState& before,
                                    const Workspace& after) {
    const FiberSet& set = after.leftSet;
    Step step;
    step.name = name;
    step.mergeKey = mergeKey;
    step.labels = changeOf<int32_t>(before.labels, set.labels);
    step.classCountBefore = before.classCount;
    step.classCountAfter = set.classCount;
    step.visible = changeOf<uint8_t>(before.visible, set.visible);
    step.passesFilter = changeOf<uint8_t>(before.passesFilter, set.passesFilter);
    step.boundsBefore = before.filterBounds;
    step.boundsAfter = filterBoundsOf(after);
    step.committed = changeOf<uint8_t>(before.previousSelection, set.previousSelection);
    step.colours = changeOf<Rgb>(before.classColours, classPalette().classColours);
    if (!sameClassNames(before.classNames, set.classNames)) {
        step.namesChanged = true;
        step.namesBefore = before.classNames;
        step.namesAfter = set.classNames;
    }
    const std::vector<BoxGeometry> boxesNow = geometryOf(after.selectionBoxes);
    if (!sameGeometry(before.boxes, boxesNow)) {
        step.boxesChanged = true;
        step.boxesBefore = before.boxes;
        step.boxesAfter = boxesNow;
    }
    // The common list is stored as two sorted differences: before {3, 5, 7}, after {5, 7, 9} gives
    // removed {3}, added {9}.
    const std::vector<int> commonBefore = sortedCopy(before.boxCommonFibers);
    const std::vector<int> commonAfter = sortedCopy(after.boxCommonFibers);
    step.commonRemoved = minus(commonBefore, commonAfter);
    step.commonAdded = minus(commonAfter, commonBefore);
    if (!sameRegions(before.regions, after.selectionRegions)) {
        step.regionsChanged = true;
        step.regionsBefore = before.regions;
        step.regionsAfter = after.selectionRegions;
    }
    return step;
}

// Before-values stay older's and after-values become newer's, so the fold spans both commands. The
// changed flags are recomputed, so a pair that ends where it began reads as empty.
void UndoHistory::fold(Step& older, Step&& newer) {
    older.labels = foldChanges(older.labels, newer.labels);
    older.classCountAfter = newer.classCountAfter;
    older.visible = foldChanges(older.visible, newer.visible);
    older.passesFilter = foldChanges(older.passesFilter, newer.passesFilter);
    older.boundsAfter = newer.boundsAfter;
    older.committed = foldChanges(older.committed, newer.committed);
    older.colours = foldChanges(older.colours, newer.colours);
    if (newer.namesChanged) {
        // When older did not touch the names, newer's before is the state older left, which equals
        // the state before older.
        if (!older.namesChanged) older.namesBefore = std::move(newer.namesBefore);
        older.namesAfter = std::move(newer.namesAfter);
        older.namesChanged = !sameClassNames(older.namesBefore, older.namesAfter);
    }
    if (newer.boxesChanged) {
        if (!older.boxesChanged) older.boxesBefore = std::move(newer.boxesBefore);
        older.boxesAfter = std::move(newer.boxesAfter);
        older.boxesChanged = !sameGeometry(older.boxesBefore, older.boxesAfter);
    }
    // Removing R1, adding A1, then removing R2, adding A2 (R2 within the list
    // after the first step, A2 outside it) is removing and adding:
    std::vector<int> removed = plus(minus(older.commonRemoved, newer.commonAdded), minus(newer.commonRemoved, older.commonAdded));
    std::vector<int> added = plus(minus(older.commonAdded, newer.commonRemoved), minus(newer.commonAdded, older.commonRemoved));
    // Example: older removes {3} and newer adds {3} back, so removed and added both come out
    // empty.
    older.commonRemoved = std::move(removed);
    older.commonAdded = std::move(added);
    if (newer.regionsChanged) {
        if (!older.regionsChanged) older.regionsBefore = std::move(newer.regionsBefore);
        older.regionsAfter = std::move(newer.regionsAfter);
        older.regionsChanged = !sameRegions(older.regionsBefore, older.regionsAfter);
    }
}

void UndoHistory::apply(const Step& step, bool forward, Workspace& ws) {
    FiberSet& set = ws.leftSet;
    applyChange(step.labels, forward, set.labels);
    set.classCount = forward ? step.classCountAfter : step.classCountBefore;
    applyChange(step.visible, forward, set.visible);
    applyChange(step.passesFilter, forward, set.passesFilter);
    if (step.boundsBefore != step.boundsAfter) setFilterBounds(ws, forward ? step.boundsAfter : step.boundsBefore);
    applyChange(step.committed, forward, set.previousSelection);
    applyChange(step.colours, forward, classPalette().classColours);
    if (step.namesChanged) set.classNames = forward ? step.namesAfter : step.namesBefore;
    // Boxes are placed, with members recomputed where the placement differs. The common list is
    // then set from the stored differences, not from the members.
    if (step.boxesChanged) placeBoxes(ws, forward ? step.boxesAfter : step.boxesBefore);
    const std::vector<int>& leaving = forward ? step.commonRemoved : step.commonAdded;
    const std::vector<int>& joining = forward ? step.commonAdded : step.commonRemoved;
    // The current list is sorted first because the set operations need sorted input.
    if (!leaving.empty() || !joining.empty())
        ws.boxCommonFibers = plus(minus(sortedCopy(ws.boxCommonFibers), leaving), joining);
    if (step.regionsChanged) replaceRegions(ws, forward ? step.regionsAfter : step.regionsBefore);
    // The drawn selection shows what is committed, as after any command.
    if (set.selected.size() == set.previousSelection.size()) restoreSelection(set);
}

bool UndoHistory::record(const std::string& name, const UndoableState& before, const Workspace& after,
                         int mergeKey) {
    Step step = diff(name, mergeKey, before, after);
    // An empty step is not recorded, and the redo list survives.
    if (step.empty()) return false;
    // A new command discards everything undone, and its bytes.
    for (const Step& s : undone_) bytes_ -= s.bytes();
    undone_.clear();
    // Folds only into the top step, and only while no undo or redo has happened since the last
    // record. A fold that returns to the starting state removes the step.
    if (mergeKey != 0 && mergeOpen_ && !done_.empty() && done_.back().mergeKey == mergeKey) {
        Step& top = done_.back();
        bytes_ -= top.bytes();
        fold(top, std::move(step));
        if (top.empty()) {
            done_.pop_back();
        } else {
            bytes_ += top.bytes();
        }
    } else {
        bytes_ += step.bytes();
        done_.push_back(std::move(step));
    }
    mergeOpen_ = true;
    trim();
    return true;
}

// Runs after a step was stored, when nothing is left to redo: the newest
// step is the last of done_.
void UndoHistory::trim() {
    // Keeps at least one step even when that step alone exceeds the byte budget. The oldest steps
    // go first.
    while (done_.size() > 1 && (done_.size() > kMaxSteps || bytes_ > byteBudget_)) {
        bytes_ -= done_.front().bytes();
        done_.pop_front();
    }
}

std::optional<std::string> UndoHistory::undo(Workspace& ws) {
    // Closing the merge makes the next record with the same key start a new step, instead of
    // folding into one already undone or redone.
    mergeOpen_ = false;
    if (done_.empty()) return std::nullopt;
    Step step = std::move(done_.back());
    done_.pop_back();
    apply(step, false, ws);
    std::string name = step.name;
    // bytes_ is unchanged, since it counts the steps of both lists.
    undone_.push_back(std::move(step));
    return name;
}

std::optional<std::string> UndoHistory::redo(Workspace& ws) {
    mergeOpen_ = false;
    if (undone_.empty()) return std::nullopt;
    Step step = std::move(undone_.back());
    undone_.pop_back();
    apply(step, true, ws);
    std::string name = step.name;
    done_.push_back(std::move(step));
    return name;
}

void UndoHistory::clear() {
    done_.clear();
    undone_.clear();
    bytes_ = 0;
    mergeOpen_ = false;
}

}  // namespace vardel
