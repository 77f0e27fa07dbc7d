#include "app/commands/box_commands.h"

#include <algorithm>
#include <optional>
#include <string>

#include "app/command_host.h"
#include "app/ribbon_description.h"
#include "selection/classes.h"
#include "selection/selection.h"
#include "selection/selection_boxes.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

constexpr int kBoxCombo = 1122;
constexpr int kSizeSlider = 1123;
constexpr int kPositionSliders[3] = {1124, 1125, 1126};
constexpr int kBoxColourButton = 1130;

void warnNoBox(CommandHost& host) { host.messageBox("Please create a box before you do this!", "Warrning!"); }

int range(const SliderState& s) { return s.maximum - s.minimum; }

int chosenBox(CommandHost& host) { return host.comboIndex(kBoxCombo); }

// Deletes combo item `removed` (the last one, since a box count indexes one
// past the remaining boxes) and chooses the item before the removed box.
void dropComboItem(CommandHost& host, int removed, int chosen) {
    host.removeComboItem(kBoxCombo, removed);
    host.selectComboItem(kBoxCombo, std::max(chosen - 1, 0));
}

}  // namespace

void showBoxInControls(const Workspace& ws, CommandHost& host, int id) {
    if (id < 0 || id >= static_cast<int>(ws.selectionBoxes.size())) return;
    const SelectionBox& box = ws.selectionBoxes[static_cast<size_t>(id)];
    host.setSliderPosition(kSizeSlider, sliderOfHalfSize(box.halfSize, range(host.slider(kSizeSlider))));
    const float centre[3] = {box.centre.x, box.centre.y, box.centre.z};
    for (int a = 0; a < 3; ++a)
        host.setSliderPosition(kPositionSliders[a], sliderOfCentre(centre[a], range(host.slider(kPositionSliders[a]))));
    host.setColourButton(kBoxColourButton, packBoxColour(box.colour));
}

void showBoxControls(const Workspace& ws, CommandHost& host) {
    const int boxes = static_cast<int>(ws.selectionBoxes.size());
    const int chosen = chosenBox(host);
    if (host.comboCount(kBoxCombo) != boxes) {
        while (host.comboCount(kBoxCombo) > 0) host.removeComboItem(kBoxCombo, host.comboCount(kBoxCombo) - 1);
        for (int k = 1; k <= boxes; ++k) host.addComboItem(kBoxCombo, std::to_string(k), false);
        host.selectComboItem(kBoxCombo, chosen >= 0 && chosen < boxes ? chosen : boxes - 1);
    }
    showBoxInControls(ws, host, chosenBox(host));
}

void onNewBox(Workspace& ws, CommandHost& host) {
    const int count = addBox(ws);
    host.addComboItem(kBoxCombo, std::to_string(count), true);
    showBoxInControls(ws, host, count - 1);
}

void onChooseBox(Workspace& ws, CommandHost& host) { showBoxInControls(ws, host, chosenBox(host)); }

void onBoxSize(Workspace& ws, CommandHost& host) {
    const SliderState s = host.slider(kSizeSlider);
    if (!setBoxSize(ws, chosenBox(host), halfSizeOfSlider(s.position, range(s)))) warnNoBox(host);
}

void onBoxPosition(Workspace& ws, CommandHost& host) {
    float centre[3];
    for (int a = 0; a < 3; ++a) {
        const SliderState s = host.slider(kPositionSliders[a]);
        centre[a] = centreOfSlider(s.position, range(s));
    }
    if (!setBoxCentre(ws, chosenBox(host), centre[0], centre[1], centre[2])) warnNoBox(host);
}

void onBoxColour(Workspace& ws, CommandHost& host) {
    if (!setBoxColour(ws, chosenBox(host), unpackButtonColour(host.colourButton(kBoxColourButton)))) warnNoBox(host);
}

void onRemoveBox(Workspace& ws, CommandHost& host) {
    const int chosen = chosenBox(host);
    const std::optional<int> remaining = removeBox(ws, chosen);
    if (!remaining) warnNoBox(host);
    const int n = remaining.value_or(0);
    dropComboItem(host, n, chosen);
    if (n > 0) showBoxInControls(ws, host, std::max(chosen - 1, 0));
}

void onApplyBoxSelection(Workspace& ws, CommandHost& host) {
    const int boxes = applyBoxSelection(ws);
    host.setStatusPane(kStatusPaneSelection, selectionStatusText(ws.leftSet));
    for (int k = 0; k < boxes; ++k) {
        // The combo names a box while they are in step; should it name none,
        // the last box goes, so that no box is left either way.
        int chosen = chosenBox(host);
        if (chosen < 0 || chosen >= static_cast<int>(ws.selectionBoxes.size()))
            chosen = static_cast<int>(ws.selectionBoxes.size()) - 1;
        const int remaining = removeBox(ws, chosen).value_or(0);
        dropComboItem(host, remaining, chosen);
    }
}

}  // namespace vardel
