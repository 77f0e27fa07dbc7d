#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "selection/class_palette.h"
#include "selection/undo_history.h"

namespace vardel {

struct Workspace;

// A file a set was read from: its absolute path and its size then.
struct SourceFile {
    std::string path;
    uint64_t size = 0;

    bool operator==(const SourceFile&) const = default;
};

// `path` made absolute, with its size now (0 when it cannot be read).
SourceFile sourceFileOf(const std::string& path);

// The hand-made work on the left set that closing or replacing it would
// lose: its labels and class count, the program's class colours, the class names and the
// placement and colour of the selection boxes (their members follow from the
// placement and the fibers).
struct HandMadeWork {
    std::vector<int32_t> labels;
    int32_t classCount = 0;
    std::array<Rgb, kClassColourCount> classColours{};
    std::vector<std::string> classNames;
    std::vector<BoxGeometry> boxes;
};

// Copies the hand-made work of `ws` (and the program's class colours).
HandMadeWork captureHandMadeWork(const Workspace& ws);

// Whether `ws` holds exactly `work` now. Compared value by value rather than
// by a digest: a collision would pass changed work off as saved.
bool holdsWork(const Workspace& ws, const HandMadeWork& work);

// Whether the labels, class count, class colours or boxes differ from what
// they were when the left set was loaded or its result last saved. An empty
// left set has nothing a result file could keep, so it never has unsaved
// work; undoing back to the saved state counts as saved again.
bool hasUnsavedWork(const Workspace& ws);

// The current work is what the user keeps: a result was saved, or the left
// set was just replaced or emptied.
void markWorkSaved(Workspace& ws);

// The left set was just read from `path`: remembers the file (as an absolute
// path, so that it is found again from any working folder) with its size,
// and marks the work saved.
void markLeftSetLoaded(Workspace& ws, const std::string& path);
// The same for a set read from several files, their fibers in this order.
void markLeftSetLoaded(Workspace& ws, const std::vector<std::string>& paths);
// The fibers of `paths` were appended to the left set: remembered after
// its files, when those are known.
void noteFilesAppended(Workspace& ws, const std::vector<std::string>& paths);

// Installs `work` in `ws`: labels, class count, class colours and boxes,
// whose members and common fibers are computed again for the current
// fibers. The labels must be one per fiber of the left set (the caller
// checks).
void applyHandMadeWork(Workspace& ws, const HandMadeWork& work);

}  // namespace vardel
