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

SourceFile sourceFileOf(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    SourceFile file{error ? path : absolute.lexically_normal().string(), 0};
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (!error) file.size = static_cast<uint64_t>(size);
    return file;
}

void markLeftSetLoaded(Workspace& ws, const std::string& path) {
    markLeftSetLoaded(ws, std::vector<std::string>{path});
}

void markLeftSetLoaded(Workspace& ws, const std::vector<std::string>& paths) {
    ws.leftSourcePath.clear();
    ws.leftSourceSize = 0;
    ws.leftFurtherSources.clear();
    if (!paths.empty()) {
        SourceFile first = sourceFileOf(paths.front());
        ws.leftSourcePath = std::move(first.path);
        ws.leftSourceSize = first.size;
        for (size_t k = 1; k < paths.size(); ++k) ws.leftFurtherSources.push_back(sourceFileOf(paths[k]));
    }
    markWorkSaved(ws);
}

void noteFilesAppended(Workspace& ws, const std::vector<std::string>& paths) {
    if (ws.leftSourcePath.empty()) return;  // the fibers before came from no file
    for (const std::string& p : paths) ws.leftFurtherSources.push_back(sourceFileOf(p));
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
