#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "data/fiber.h"
#include "selection/class_palette.h"
#include "selection/regions.h"

namespace vardel {

struct Workspace;

// The placement and colour of a selection box: what an undo step keeps of a
// box. Its members follow from the placement and the fibers, so they are
// computed again instead of being stored.
struct BoxGeometry {
    Vec3 centre{};
    float halfSize = 0.0f;
    std::array<float, 3> colour{};
};

// The six range-filter bounds of the length, FA and curvature widgets (low,
// high of each).
using FilterBounds = std::array<float, 6>;

// The hand-made state of the left set that undo brings back: labels and
// class count, class colours, visibility, the range filters (their bounds
// and which fibers pass them), the committed selection, the class names, the selection boxes
// with their common fibers, and the selection regions.
struct UndoableState {
    std::vector<int32_t> labels;
    int32_t classCount = 0;
    std::vector<uint8_t> visible;
    std::vector<uint8_t> passesFilter;
    FilterBounds filterBounds{};
    std::vector<uint8_t> previousSelection;
    std::array<Rgb, kClassColourCount> classColours{};
    std::vector<std::string> classNames;
    std::vector<BoxGeometry> boxes;
    std::vector<int> boxCommonFibers;
    std::vector<SelectionRegion> regions;
};

// Copies the undoable state of `ws` (and the program's class colours); taken
// just before a command so that record() can keep only what it changed.
UndoableState captureUndoableState(const Workspace& ws);

// Entries of one array that a step changed: their indices with the values
// before and after, or, when the array changed its length, both arrays whole.
template <typename T>
struct ArrayChange {
    std::vector<uint32_t> index;
    std::vector<T> before, after;
    bool whole = false;

    bool empty() const { return !whole && index.empty(); }
    size_t bytes() const {
        return index.capacity() * sizeof(uint32_t) + (before.capacity() + after.capacity()) * sizeof(T);
    }
};

// Undo and redo of the changes commands make to the undoable state, step by
// step. A step stores only what changed, so labelling a few fibers costs a
// few entries however large the set is. At most kMaxSteps steps are kept,
// and the steps held (those to redo included) stay within the byte budget:
// the oldest go first, but the newest step is always kept, so the last
// command can be undone even when it alone is larger than the budget. The
// history belongs to one fiber list: it is cleared when the list is
// replaced.
class UndoHistory {
public:
    static constexpr size_t kMaxSteps = 500;
    static constexpr size_t kByteBudget = size_t{256} << 20;

    UndoHistory() = default;
    // Another budget than kByteBudget (tests reach a small one quickly).
    explicit UndoHistory(size_t byteBudget) : byteBudget_(byteBudget) {}

    // Stores what changed between `before` and `after` as a step called
    // `name` and drops whatever could be redone. Nothing changed: no step
    // (the redo list stays). A non-zero `mergeKey` equal to the previous
    // step's, with no undo or redo in between, folds this change into that
    // step (one slider drag is one step). Returns whether a step was stored
    // or extended.
    bool record(const std::string& name, const UndoableState& before, const Workspace& after, int mergeKey = 0);

    // Brings `ws` back to the state before the newest step (after it, for
    // redo) and returns the step's name; nothing to undo (redo): empty. The
    // drawn selection becomes the committed one and box members are computed
    // again for the boxes whose placement changed.
    std::optional<std::string> undo(Workspace& ws);
    std::optional<std::string> redo(Workspace& ws);

    bool canUndo() const { return !done_.empty(); }
    bool canRedo() const { return !undone_.empty(); }
    size_t undoCount() const { return done_.size(); }
    size_t redoCount() const { return undone_.size(); }
    // Memory held by the stored steps.
    size_t storedBytes() const { return bytes_; }

    void clear();

private:
    struct Step {
        std::string name;
        int mergeKey = 0;
        ArrayChange<int32_t> labels;
        int32_t classCountBefore = 0, classCountAfter = 0;
        ArrayChange<uint8_t> visible;
        ArrayChange<uint8_t> passesFilter;
        FilterBounds boundsBefore{}, boundsAfter{};
        ArrayChange<uint8_t> committed;
        ArrayChange<Rgb> colours;
        bool namesChanged = false;
        std::vector<std::string> namesBefore, namesAfter;
        bool boxesChanged = false;
        std::vector<BoxGeometry> boxesBefore, boxesAfter;
        // Common fibers that left the list and that joined it (ascending).
        std::vector<int> commonRemoved, commonAdded;
        // The region list before and after, masks shared (their selection
        // is computed again).
        bool regionsChanged = false;
        std::vector<SelectionRegion> regionsBefore, regionsAfter;

        bool empty() const;
        size_t bytes() const;
    };

    static Step diff(const std::string& name, int mergeKey, const UndoableState& before, const Workspace& after);
    static void fold(Step& older, Step&& newer);
    static void apply(const Step& step, bool forward, Workspace& ws);
    void trim();

    std::deque<Step> done_;
    std::vector<Step> undone_;
    size_t byteBudget_ = kByteBudget;
    size_t bytes_ = 0;
    bool mergeOpen_ = false;
};

}  // namespace vardel
