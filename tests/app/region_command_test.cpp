/*
 * Drives the region commands through routeCommand on a six-fiber Workspace, with a RecordingHost
 * in place of the user interface: it plays back queued number and file answers to the dialogs the
 * commands open, and it records those dialogs, messages, combo contents, status panes and redraws.
 * Each test queues its answers before running a command, then checks the region list,
 * regionSelectedFibers, the region combo's items and the status panes. A command run with no
 * queued answer sees a cancelled dialog. Several tests then undo and redo to check that each
 * command is one history step that brings back regions, selection and combos together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_table.h"
#include "app/commands/region_commands.h"
#include "app/commands/undo_commands.h"
#include "app/ribbon_description.h"
#include "io/io_test_support.h"
#include "io/nifti_test_support.h"
#include "io/region_list_file.h"
#include "selection/selection_boxes.h"
#include "selection/selection_fixtures.h"
#include "support/recording_host.h"

namespace vardel {
namespace {

using test::RecordingHost;
using Items = std::vector<std::string>;

// Six upright fibers: fiber i runs from (i, 0, 0) to (i, i + 1, 0).
class RegionCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::prepareWorkspace(ws, 6);
        // The role combo's items, as the ribbon starts.
        host.comboItems[kRegionRoleCombo] = {"Include", "Exclude", "Ends"};
    }

    // ASSERT_TRUE inside a void helper returns only from run itself, so an id that isn't routed
    // fails the test while the calling body goes on; the id in the message tells which command it
    // was.
    void run(int id) { ASSERT_TRUE(routeCommand(id, ws, host)) << id; }
    // A sphere added through its dialog.
    void addSphere(double x, double y, double z, double r) {
        // The four answers fill the sphere dialog's fields in order: centre x, y, z, then the
        // radius as field 3.
        host.numberAnswers.push_back({x, y, z, r});
        run(kAddSphereRegionCommand);
    }
    void chooseRole(int index) {
        // A combo change is delivered by storing the chosen index in the host and then routing the
        // combo's own id; the command reads the index back from the host.
        host.comboSelection[kRegionRoleCombo] = index;
        run(kRegionRoleCombo);
    }
    Items items() { return host.comboItems[kRegionCombo]; }
    const std::string& info() { return host.statusPanes[kStatusPaneInfo]; }
    // A mask of 1 mm voxels from the origin: voxels x = 3..5 at y 0..3, z 0.
    std::string writeMask(const std::string& name) {
        // 8 by 8 by 2 voxels, indexed x + 8y within the z = 0 slice, so 3 x-values by 4 y-values
        // set 12 voxels to 1. Fibers 3, 4 and 5 run along x = 3, 4, 5 from y = 0 upward and cross
        // them; fibers 0 to 2 lie below x = 3 and miss.
        std::vector<float> values(8 * 8 * 2, 0.0f);
        for (int x = 3; x <= 5; ++x)
            for (int y = 0; y <= 3; ++y) values[static_cast<size_t>(x + 8 * y)] = 1.0f;
        const std::string path = dir.file(name);
        EXPECT_TRUE(test::writeScalarNifti(path, {8, 8, 2}, kIdentityAffine, values));
        return path;
    }

    Workspace ws;
    RecordingHost host;
    test::TempDir dir;
};

TEST_F(RegionCommandTest, ShapesAreAddedThroughTheirDialogsAndSelectTheirFibers) {
    // Centre (2, 2.5, 0), radius 0.6: fiber 2 along x = 2 passes through it, while fibers 1 and 3
    // are 1 away in x, so only fiber 2 is selected.
    addSphere(2, 2.5, 0, 0.6);
    ASSERT_EQ(host.numberDialogs.size(), 1u);
    EXPECT_EQ(host.numberDialogs[0].title, "Sphere Region");
    ASSERT_EQ(host.numberDialogs[0].fields.size(), 4u);
    // The dialog starts in the middle of the fibers: x 0..5, y 0..6.
    EXPECT_DOUBLE_EQ(host.numberDialogs[0].fields[0].value, 2.5);
    EXPECT_DOUBLE_EQ(host.numberDialogs[0].fields[1].value, 3.0);
    // The start radius 0.6 is a tenth of 6, the largest extent, y from 0 to 6.
    EXPECT_FLOAT_EQ(static_cast<float>(host.numberDialogs[0].fields[3].value), 0.6f) << "a tenth of the extent";
    ASSERT_EQ(ws.selectionRegions.size(), 1u);
    EXPECT_EQ(ws.regionSelectedFibers, (std::vector<int>{2}));
    EXPECT_EQ(items(), (Items{"1: Include sphere"}));
    EXPECT_EQ(host.comboSelection[kRegionCombo], 0);
    // The info pane counts the selected fibers against the whole set: 1 of 6.
    EXPECT_EQ(info(), "Regions select 1 of 6 fibers");
    EXPECT_EQ(host.redraws, 1);

    // Corners in any order; the box chosen becomes the new one.
    host.numberAnswers.push_back({5.5, 7, 1, 1.5, 0.5, -1});
    run(kAddBoxRegionCommand);
    // Low and high take the smaller and larger value on each axis: x from 5.5 and 1.5 gives low.x
    // 1.5, and y from 7 and 0.5 gives high.y 7.
    EXPECT_EQ(ws.selectionRegions[1].low.x, 1.5f);
    EXPECT_EQ(ws.selectionRegions[1].high.y, 7.0f);
    // The box spans x 1.5..5.5, so fibers 2 to 5 cross it, yet only fiber 2 stays selected: it
    // alone also meets the sphere, so here a fiber must meet both include regions.
    EXPECT_EQ(ws.regionSelectedFibers, (std::vector<int>{2}));
    EXPECT_EQ(ws.chosenRegion, 1);
    EXPECT_EQ(host.comboSelection[kRegionCombo], 1);

    // A cancelled dialog adds nothing and is no step.
    const size_t steps = ws.undoHistory.undoCount();
    run(kAddSphereRegionCommand);
    EXPECT_EQ(ws.selectionRegions.size(), 2u);
    EXPECT_EQ(ws.undoHistory.undoCount(), steps);
    // A radius of 0 is refused with a message and adds no region.
    host.numberAnswers.push_back({0, 0, 0, 0});
    run(kAddSphereRegionCommand);
    EXPECT_EQ(ws.selectionRegions.size(), 2u);
    EXPECT_EQ(host.messages.back().text, "The size of a region must be above 0.");
}

TEST_F(RegionCommandTest, ACubeStartsWhereTheChosenBoxIs) {
    addBox(ws);
    ASSERT_TRUE(setBoxCentre(ws, 0, 0.1f, 0.0f, 0.0f));
    // Box 0 is chosen through the box-id combo 1122 before the cube dialog opens, so the dialog
    // takes its start values from that box.
    host.comboSelection[1122] = 0;
    run(kAddCubeRegionCommand);  // cancelled, but the dialog showed the box
    ASSERT_EQ(host.numberDialogs.size(), 1u);
    const std::vector<NumberField>& f = host.numberDialogs[0].fields;
    const FiberSet& set = ws.leftSet;
    // The box lives in the set's scaled, centred coordinates, so the dialog shows it in fiber
    // units: a centre offset of 0.1 becomes 0.1 / scale + center[0], and the half size is divided
    // by scale.
    EXPECT_FLOAT_EQ(static_cast<float>(f[0].value), 0.1f / set.scale + set.center[0]);
    EXPECT_FLOAT_EQ(static_cast<float>(f[3].value), kNewBoxHalfSize / set.scale);
    // The cube of a segment through it: fiber 3 has no point within x
    // 2.9..3.1 at y 0.1..0.3 but passes through.
    host.numberAnswers.push_back({3, 0.2, 0, 0.1});
    run(kAddCubeRegionCommand);
    EXPECT_EQ(ws.regionSelectedFibers, (std::vector<int>{3}));
    // The item names the shape as a cube, apart from the box shape.
    EXPECT_EQ(items(), (Items{"1: Include cube"}));
}

TEST_F(RegionCommandTest, RoleShowRemoveAndTheirUndo) {
    addSphere(2, 2.5, 0, 0.6);
    // Exclude turns the sphere's effect around: every fiber but 2 is selected.
    chooseRole(1);
    EXPECT_EQ(ws.selectionRegions[0].role, RegionRole::Exclude);
    EXPECT_EQ(ws.regionSelectedFibers, (std::vector<int>{0, 1, 3, 4, 5}));
    EXPECT_EQ(items(), (Items{"1: Exclude sphere"}));
    chooseRole(2);
    EXPECT_EQ(ws.regionSelectedFibers, (std::vector<int>{2})) << "fiber 2 ends in it";
    // updateCommand reports the Show check box from the chosen region; a new region starts checked
    // because it is shown.
    EXPECT_TRUE(updateCommand(kShowRegionCommand, ws)->checked);
    run(kShowRegionCommand);
    EXPECT_FALSE(ws.selectionRegions[0].shown);
    EXPECT_FALSE(updateCommand(kShowRegionCommand, ws)->checked);
    EXPECT_EQ(items(), (Items{"1: Ends sphere (hidden)"}));
    // The new Include sphere at the origin becomes the chosen region, so the region combo must be
    // set back to 0 before acting on the first region.
    addSphere(0, 0, 0, 0.1);
    host.comboSelection[kRegionCombo] = 0;
    run(kRegionCombo);
    EXPECT_EQ(ws.chosenRegion, 0);
    EXPECT_EQ(host.comboSelection[kRegionRoleCombo], 2) << "the role combo shows the chosen region's";
    // Removing region 0 leaves the origin sphere, which only fiber 0 touches: it starts at (0, 0,
    // 0), and fiber 1 starts 1 away.
    run(kRemoveRegionCommand);
    EXPECT_EQ(items(), (Items{"1: Include sphere"}));
    EXPECT_EQ(ws.regionSelectedFibers, (std::vector<int>{0}));

    // Each command one step; undo brings back lists, selection and combo.
    run(kUndoCommand);
    EXPECT_EQ(info(), "Undo: Remove Region");
    EXPECT_EQ(items(), (Items{"1: Ends sphere (hidden)", "2: Include sphere"}));
    // With both regions back, the hidden Ends sphere still filters: fiber 2 ends in it but misses
    // the origin sphere, and fiber 0 starts in the origin sphere but ends at (0, 1, 0), 2.5 from
    // the first centre, so no fiber is selected.
    EXPECT_EQ(ws.regionSelectedFibers, (std::vector<int>{}));
    for (int k = 0; k < 4; ++k) run(kUndoCommand);  // add, show, role, role
    EXPECT_EQ(items(), (Items{"1: Include sphere"}));
    // One sphere as Include again, selecting fiber 2 as at first.
    EXPECT_EQ(ws.regionSelectedFibers, (std::vector<int>{2}));
    run(kUndoCommand);
    EXPECT_TRUE(items().empty());
    EXPECT_TRUE(ws.regionSelectedFibers.empty());
    run(kRedoCommand);
    EXPECT_EQ(info(), "Redo: Add Sphere Region");
    EXPECT_EQ(ws.regionSelectedFibers, (std::vector<int>{2}));
}

TEST_F(RegionCommandTest, ApplySelectsTheRegionsFibersAndKeepsTheRegions) {
    // Fiber 5 is selected in both the current and the previous selection beforehand, to show that
    // Apply adds the regions' fibers to the selection.
    ws.leftSet.selected[5] = ws.leftSet.previousSelection[5] = 1;
    addSphere(2, 2.5, 0, 0.6);
    run(kApplyRegionsCommand);
    // Fiber 2 from the region joins fiber 5, and the previous selection is set to the new one as
    // well.
    EXPECT_EQ(ws.leftSet.selected, test::flags({0, 0, 1, 0, 0, 1}));
    EXPECT_EQ(ws.leftSet.previousSelection, ws.leftSet.selected);
    EXPECT_EQ(ws.selectionRegions.size(), 1u);
    EXPECT_NE(host.statusPanes[kStatusPaneSelection].find("Selected line amount: 2"), std::string::npos);
    run(kUndoCommand);
    EXPECT_EQ(info(), "Undo: Apply Regions");
    // Undo brings back the selection of fiber 5 alone.
    EXPECT_EQ(ws.leftSet.selected, test::flags({0, 0, 0, 0, 0, 1}));
}

TEST_F(RegionCommandTest, CommandsOnARegionWarnWithoutOne) {
    // Each region command run with no region gives the same warning, opens no dialog and, as
    // checked after the loop, records no undo step.
    for (int id : {kRegionRoleCombo, kShowRegionCommand, kEditRegionCommand, kRemoveRegionCommand,
                   kApplyRegionsCommand, kSaveRegionsCommand}) {
        SCOPED_TRACE(id);
        host.messages.clear();
        run(id);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].text, kNoRegionMessage);
        EXPECT_EQ(host.messages[0].caption, "Warning!");
        EXPECT_TRUE(host.dialogs.empty());
    }
    EXPECT_FALSE(ws.undoHistory.canUndo());
}

TEST_F(RegionCommandTest, MasksComeFromAnOpenDialogAndAreEditedByAnother) {
    // The file dialog answers with the path of the mask just written; the combo item shows only
    // the file name.
    host.dialogAnswers.push_back(writeMask("band.nii.gz"));
    run(kAddMaskRegionCommand);
    ASSERT_EQ(host.dialogs.size(), 1u);
    EXPECT_EQ(host.dialogs[0].title, "Open Mask Image");
    EXPECT_EQ(host.dialogs[0].filters[0].pattern, "*.nii *.nii.gz");
    EXPECT_EQ(items(), (Items{"1: Include mask band.nii.gz"}));
    EXPECT_EQ(ws.regionSelectedFibers, (std::vector<int>{3, 4, 5}));

    // A file that is no image: refused, the region kept as it was.
    host.dialogAnswers.push_back(dir.write("bad.nii", "no image"));
    // Editing a mask region opens a file dialog again; the error names the file that failed to
    // load.
    run(kEditRegionCommand);
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages.back().caption, "Error!");
    EXPECT_NE(host.messages.back().text.find("bad.nii"), std::string::npos);
    EXPECT_EQ(ws.regionSelectedFibers, (std::vector<int>{3, 4, 5}));

    // A sphere is edited through its numbers, starting from its own.
    addSphere(0, 0, 0, 0.5);
    // The new sphere (1, 2, 0) with radius 0.2 holds the end of fiber 1, which runs from (1, 0, 0)
    // to (1, 2, 0); the dialog starts from the old radius 0.5.
    host.numberAnswers.push_back({1, 2, 0, 0.2});
    run(kEditRegionCommand);
    EXPECT_DOUBLE_EQ(host.numberDialogs.back().fields[3].value, 0.5);
    EXPECT_EQ(ws.selectionRegions[1].centre.x, 1.0f);
    EXPECT_TRUE(ws.regionSelectedFibers.empty()) << "fiber 1 ends in the sphere, outside the mask";
}

TEST_F(RegionCommandTest, RegionListsAreSavedAndOpenedAsOneStep) {
    host.dialogAnswers.push_back(writeMask("band.nii.gz"));
    run(kAddMaskRegionCommand);
    // Sphere (4, 0, 0) with radius 0.5, made Exclude, drops fiber 4, which starts there, from the
    // mask's 3, 4, 5, leaving 3 and 5.
    addSphere(4, 0, 0, 0.5);
    chooseRole(1);
    const std::string path = dir.file("list.json");
    host.dialogAnswers.push_back(path);
    run(kSaveRegionsCommand);
    EXPECT_EQ(host.dialogs.back().title, "Save Regions");
    EXPECT_EQ(host.dialogs.back().filters[0].text, "Region Files (*.json)");
    const std::vector<int> selected = ws.regionSelectedFibers;
    EXPECT_EQ(selected, (std::vector<int>{3, 5}));

    // Two removes empty the list, so the open that follows must bring back both regions and the
    // same selection.
    run(kRemoveRegionCommand);
    run(kRemoveRegionCommand);
    ASSERT_TRUE(ws.selectionRegions.empty());
    host.dialogAnswers.push_back(path);
    run(kOpenRegionsCommand);
    EXPECT_EQ(ws.regionSelectedFibers, selected);
    EXPECT_EQ(items(), (Items{"1: Include mask band.nii.gz", "2: Exclude sphere"}));
    // A single undo takes back the whole open and empties the list again.
    run(kUndoCommand);
    EXPECT_EQ(info(), "Undo: Open Regions");
    EXPECT_TRUE(ws.selectionRegions.empty());

    // A truncated JSON file gives an error naming it and leaves the empty list as it was.
    host.dialogAnswers.push_back(dir.write("broken.json", "{"));
    run(kOpenRegionsCommand);
    EXPECT_EQ(host.messages.back().caption, "Error!");
    EXPECT_NE(host.messages.back().text.find("broken.json"), std::string::npos);
    EXPECT_TRUE(ws.selectionRegions.empty());
}

}  // namespace
}  // namespace vardel
