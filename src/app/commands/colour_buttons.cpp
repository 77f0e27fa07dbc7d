#include "app/commands/colour_buttons.h"

#include "app/command_host.h"
#include "selection/class_palette.h"
#include "selection/classes.h"
#include "selection/selection_boxes.h"
#include "workspace/workspace.h"

namespace vardel {

uint32_t classColourButtonValue(const FiberSet& set) { return packColour(classColour(classColourTarget(set))); }

uint32_t boxColourButtonValue(const Workspace& ws, int chosenBox) {
    const auto& boxes = ws.selectionBoxes;
    if (chosenBox >= 0 && chosenBox < static_cast<int>(boxes.size()))
        return packBoxColour(boxes[static_cast<size_t>(chosenBox)].colour);
    // The colour addBox gives the next box.
    return packBoxColour(classPalette().boxColours[boxes.size() % kBoxColourCount]);
}

void showColourButtons(const Workspace& ws, CommandHost& host) {
    host.setColourButton(kClassColourButton, classColourButtonValue(ws.leftSet));
    host.setColourButton(kBoxColourButtonId, boxColourButtonValue(ws, host.comboIndex(kBoxChoiceCombo)));
}

}  // namespace vardel
