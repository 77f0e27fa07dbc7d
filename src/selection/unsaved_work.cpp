#include "selection/unsaved_work.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "selection/class_names.h"
#include "selection/selection_boxes.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

bool sameBox(const BoxGeometry& saved, const SelectionBox& box) {
    return saved.centre.x == box.centre.x && saved.centre.y == box.centre.y && saved.centre.z == box.centre.z &&
           saved.halfSize == box.halfSize && saved.colour == box.colour;
}

}  // namespace

HandMadeWork captureHandMadeWork(const Workspace& ws) {
    HandMadeWork work;
    work.labels = ws.leftSet.labels;
    work.classCount = ws.leftSet.classCount;
    work.classColours = classPalette().classColours;
    work.classNames = ws.leftSet.classNames;
    work.boxes.reserve(ws.selectionBoxes.size());
    for (const SelectionBox& box : ws.selectionBoxes) work.boxes.push_back({box.centre, box.halfSize, box.colour});
    return work;
}

bool holdsWork(const Workspace& ws, const HandMadeWork& work) {
    return ws.leftSet.classCount == work.classCount && ws.leftSet.labels == work.labels &&
           classPalette().classColours == work.classColours && sameClassNames(ws.leftSet.classNames, work.classNames) &&
           std::equal(work.boxes.begin(), work.boxes.end(), ws.selectionBoxes.begin(), ws.selectionBoxes.end(),
                      sameBox);
}

bool hasUnsavedWork(const Workspace& ws) {
    return ws.leftSet.fiberCount() > 0 && !holdsWork(ws, ws.savedWork);
}

void markWorkSaved(Workspace& ws) { ws.savedWork = captureHandMadeWork(ws); }

void markLeftSetLoaded(Workspace& ws, const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    ws.leftSourcePath = error ? path : absolute.lexically_normal().string();
    const uintmax_t size = std::filesystem::file_size(path, error);
    ws.leftSourceSize = error ? 0 : static_cast<uint64_t>(size);
    markWorkSaved(ws);
}

void applyHandMadeWork(Workspace& ws, const HandMadeWork& work) {
    ws.leftSet.labels = work.labels;
    ws.leftSet.classCount = work.classCount;
    classPalette().classColours = work.classColours;
    ws.leftSet.classNames = work.classNames;
    ws.selectionBoxes.clear();
    for (const BoxGeometry& g : work.boxes) {
        SelectionBox box;
        box.centre = g.centre;
        box.halfSize = g.halfSize;
        box.colour = g.colour;
        ws.selectionBoxes.push_back(std::move(box));
    }
    refreshAllBoxMembers(ws);
}

}  // namespace vardel
