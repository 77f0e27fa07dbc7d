// The controls tell the truth: colour buttons, file dialog rules, save
// commands that can run, the recent list's watch, and the status texts of
// the distance matrix and the picking modes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "app/commands/colour_buttons.h"
#include "app/commands/distance_commands.h"
#include "app/commands/file_dialog_rules.h"
#include "app/commands/fiber_files_commands.h"
#include "app/commands/opened_files_watch.h"
#include "app/commands/save_enabling.h"
#include "app/commands/selection_commands.h"
#include "app/commands/undo_commands.h"
#include "app/open_by_extension.h"
#include "io/data_files.h"
#include "selection/class_palette.h"
#include "selection/selection_boxes.h"
#include "selection/selection_fixtures.h"
#include "selection/unsaved_work.h"
#include "support/recording_host.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

using test::RecordingHost;

// Fixture with four fibers. SetUp keeps the shared class palette colours and TearDown puts them
// back, because command 1112 writes a picked colour into that global palette, and later tests
// would otherwise start from changed colours.
class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = classPalette().classColours;
        test::prepareWorkspace(ws, 4);
    }
    void TearDown() override { classPalette().classColours = saved_; }

    // Fails with the id in the message when routeCommand returns false. As an ASSERT inside a void
    // helper it only leaves the helper, so the calling test goes on.
    void run(int id) { ASSERT_TRUE(routeCommand(id, ws, host)) << id; }
    // Sets the flag of each given fiber and copies the flags into previousSelection as well, so
    // both hold the same fibers. Callers must pass indices below the fiber count.
    void select(std::initializer_list<int> fibers) {
        for (int i : fibers) ws.leftSet.selected[static_cast<size_t>(i)] = 1;
        ws.leftSet.previousSelection = ws.leftSet.selected;
    }
    // What the frame does after every command.
    uint32_t classButton() {
        // host.colours holds only what showColourButtons last wrote, so each read calls it first;
        // reading without it would give a value from before the last command.
        showColourButtons(ws, host);
        return host.colours[kClassColourButton];
    }
    uint32_t boxButton() {
        showColourButtons(ws, host);
        return host.colours[kBoxColourButtonId];
    }
    // Packs the palette colour of `classId` into the same uint32 form the button holds, so the two
    // compare directly.
    static uint32_t drawnColourOf(int classId) { return packColour(classColour(classId)); }

    Workspace ws;
    RecordingHost host;

private:
    // One entry per palette colour, value-initialised until SetUp copies the palette in.
    std::array<Rgb, kClassColourCount> saved_{};
};

// The class button shows the colour the next class will get. After two classes, undo leaves one
// class and the button shows `second` again, because that is the colour the next class gets.
TEST_F(ControlsTest, ClassColourButtonShowsTheColourTheNextClassGetsThroughUndoAndRedo) {
    // Before any class: the colour the first class is drawn in.
    const uint32_t first = classButton();
    select({0});
    run(1111);
    EXPECT_EQ(drawnColourOf(ws.leftSet.labels[0]), first);

    const uint32_t second = classButton();
    EXPECT_NE(second, first);
    select({1});
    run(1111);
    EXPECT_EQ(drawnColourOf(ws.leftSet.labels[1]), second);

    run(kUndoCommand);
    EXPECT_EQ(ws.leftSet.classCount, 1);
    EXPECT_EQ(classButton(), second);
    run(kRedoCommand);
    // After redo two classes exist, so the next class has id 2 and the button shows the colour of
    // class 2.
    EXPECT_EQ(classButton(), drawnColourOf(2));

    // A colour picked with nothing selected goes to the next class; undoing
    // the pick brings the button back with the palette.
    const uint32_t before = classButton();
    // Writing into host.colours stands for the user's pick in the button; command 1112 takes the
    // colour from there while nothing is selected.
    host.colours[kClassColourButton] = 0x00ff00;
    run(1112);
    EXPECT_EQ(classButton(), 0x00ff00u);
    select({2});
    run(1111);
    EXPECT_EQ(drawnColourOf(ws.leftSet.labels[2]), 0x00ff00u);
    // The first undo removes the class made just above; the second undoes the colour pick, so the
    // button is back at `before`.
    run(kUndoCommand);
    run(kUndoCommand);
    EXPECT_EQ(classButton(), before);

    // With a fiber of a class selected the button recolours that class, and
    // shows its colour.
    select({0});
    // Fiber 0 belongs to a class, so the button now shows that class's colour instead of the next
    // class's.
    EXPECT_EQ(classButton(), drawnColourOf(ws.leftSet.labels[0]));
}

// The box button shows the colour of the box chosen in the combo, and the colour the next box gets
// when no box exists.
TEST_F(ControlsTest, BoxColourButtonShowsTheNextBoxThenTheChosenOne) {
    const uint32_t first = boxButton();
    run(1121);
    ASSERT_EQ(ws.selectionBoxes.size(), 1u);
    EXPECT_EQ(packBoxColour(ws.selectionBoxes[0].colour), first);
    EXPECT_EQ(boxButton(), first);  // the chosen box: the one just made
    run(1121);
    const uint32_t second = packBoxColour(ws.selectionBoxes[1].colour);
    EXPECT_NE(second, first);
    EXPECT_EQ(boxButton(), second);

    run(kUndoCommand);  // the second box goes; the combo chooses the first
    EXPECT_EQ(boxButton(), first);
    run(kUndoCommand);  // no box: the colour the next one gets
    ASSERT_TRUE(ws.selectionBoxes.empty());
    // With no box left, the next box gets the same colour the first one did.
    EXPECT_EQ(boxButton(), first);
    run(kRedoCommand);
    run(kRedoCommand);
    // After two redos both boxes are back; choosing combo item 1 picks the second box, so the
    // button shows its colour.
    host.selectComboItem(kBoxChoiceCombo, 1);
    EXPECT_EQ(boxButton(), second);
}

// Patterns are gathered in the order they first appear, and repeats are dropped; "*.*" is not part
// of the union. In the second case A gives *.res and B gives *.mds *.res, so the union reads
// "*.res *.mds". In the first case the Fiber Files filter equals the union, so it is replaced
// rather than shown twice.
TEST(FileDialogRules, AllSupportedFilesComesFirstForCommandsOfSeveralKinds) {
    const FileFilter all{"All Files (*.*)", "*.*"};
    const struct {
        std::vector<FileFilter> given;
        std::vector<std::string> expected;  // the texts shown, in order
    } cases[] = {
        // Several kinds: their union first; a filter that is that union is
        // not repeated.
        {{{"Fiber Files (*.data *.trk)", "*.data *.trk"}, {"DTI Files (*.data)", "*.data"},
          {"Tractography Files (*.trk)", "*.trk"}, all},
         {"All supported files (*.data *.trk)", "DTI Files (*.data)", "Tractography Files (*.trk)", "All Files (*.*)"}},
        {{{"A (*.res)", "*.res"}, {"B (*.mds *.res)", "*.mds *.res"}},
         {"All supported files (*.res *.mds)", "A (*.res)", "B (*.mds *.res)"}},
        // One kind: nothing to add.
        {{{"Result Files (*.res)", "*.res"}, all}, {"Result Files (*.res)", "All Files (*.*)"}},
        {{{"NIfTI Images (*.nii *.nii.gz)", "*.nii *.nii.gz"}, all}, {"NIfTI Images (*.nii *.nii.gz)", "All Files (*.*)"}},
        {{all}, {"All Files (*.*)"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> shown;
        for (const FileFilter& f : withAllSupportedFilter(c.given)) shown.push_back(f.text);
        // The text of the first given filter tells the failing case apart.
        EXPECT_EQ(shown, c.expected) << c.given.front().text;
    }
    // The quick-access Open reads every kind the open commands read.
    EXPECT_EQ(withAllSupportedFilter(openableFileFilters()).front().text,
              "All supported files (*.data *.conf *.res *.mds *.dm *.dat *.nii *.nii.gz *.trk *.tck *.trx)");
}

// Only the first pattern is looked at. "*.nii.gz" keeps both parts, while "*.*", "*", an empty
// pattern and a first pattern with a wildcard after the dot all give "". "*.re? *.bak" gives ""
// even though "*.bak" is plain.
TEST(FileDialogRules, ASaveAddsTheChosenFiltersFirstExtension) {
    const struct {
        FileFilter filter;
        std::string extension;
    } cases[] = {
        {{"Result Files (*.res)", "*.res"}, "res"},
        {{"Tractography Files (*.trk *.tck *.trx)", "*.trk *.tck *.trx"}, "trk"},
        {{"NIfTI (*.nii.gz)", "*.nii.gz"}, "nii.gz"},
        {{"All Files (*.*)", "*.*"}, ""},
        {{"Anything (*)", "*"}, ""},
        {{"Backups (*.res~ *.bak)", "*.re? *.bak"}, ""},
        {{"Nothing", ""}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(filterExtension(c.filter), c.extension) << c.filter.text;
}

// Only the folders are created; lines.data itself is never written, so the data file's folder is
// what counts. A data file in the missing "gone" folder falls back to `last`, and a missing last
// folder with no data gives "".
TEST(FileDialogRules, DialogsStartInTheFolderOfTheLoadedDataElseTheLastOne) {
    namespace fs = std::filesystem;
    const fs::path data = fs::temp_directory_path() / "data";
    const fs::path last = fs::temp_directory_path() / "last";
    fs::create_directories(data);
    fs::create_directories(last);
    const std::string file = (data / "lines.data").string();
    EXPECT_EQ(dialogStartFolder(file, last.string()), data.string());
    EXPECT_EQ(dialogStartFolder("", last.string()), last.string());
    EXPECT_EQ(dialogStartFolder((fs::temp_directory_path() / "gone" / "x.data").string(), last.string()),
              last.string());
    EXPECT_EQ(dialogStartFolder("", (fs::temp_directory_path() / "gone").string()), "");
}

// The expected ids follow the order of saveCommandIds. An empty workspace enables nothing, and the
// DM save stays off throughout because no distance matrix is computed here.
TEST(SaveEnabling, EachSaveIsEnabledOnlyWithSomethingToWrite) {
    constexpr int kDti = 1002, kMds = 1004, kDm = 1006, kResult = 1008, kConfig = 1012, kRegions = 1192;
    const auto enabled = [](const Workspace& ws) {
        std::vector<int> out;
        for (int id : saveCommandIds())
            if (saveCommandEnabled(id, ws)) out.push_back(id);
        return out;
    };
    // A plain TEST has no fixture to restore the palette that command 1111 may change, so it is
    // kept here and put back at the end.
    const auto saved = classPalette().classColours;
    Workspace ws;
    EXPECT_EQ(enabled(ws), std::vector<int>{});

    // Fibers with an embedding (the fixture gives one) and no classes, as
    // read.
    test::prepareWorkspace(ws, 3);
    // Marks the fixture's state as saved, so the Result save stays off until the labels change.
    markWorkSaved(ws);
    EXPECT_EQ(enabled(ws), (std::vector<int>{kDti, kMds, kConfig}));

    RecordingHost host;
    ws.leftSet.selected[0] = 1;
    ASSERT_TRUE(routeCommand(1111, ws, host));
    EXPECT_EQ(enabled(ws), (std::vector<int>{kDti, kMds, kResult, kConfig, kExportClassesCommand}));
    // The class saved, then cleared: no class to export, but the cleared
    // labels differ from the saved ones and can be saved over them.
    markWorkSaved(ws);
    ws.leftSet.selected[0] = 1;
    ASSERT_TRUE(routeCommand(1113, ws, host));
    // After markWorkSaved and command 1113, the Result save stays on while the export is off,
    // since no class is left.
    EXPECT_EQ(enabled(ws), (std::vector<int>{kDti, kMds, kResult, kConfig}));

    ws.leftSet.embedding.clear();
    ws.selectionRegions.emplace_back();
    // With the embedding gone the MDS save drops out, and one selection region is enough to turn
    // the Regions save on.
    EXPECT_EQ(enabled(ws), (std::vector<int>{kDti, kResult, kConfig, kRegions}));
    EXPECT_FALSE(saveCommandEnabled(kDm, ws));
    classPalette().classColours = saved;
}

// good.res is a valid result file, bad.res has unreadable content, and labels.txt holds valid
// content under an extension command 1007 does not take. Only the file that is read is reported.
TEST(OpenedFiles, AFileJoinsTheRecentListOnlyWhenItWasRead) {
    const auto saved = classPalette().classColours;
    Workspace ws;
    test::prepareWorkspace(ws, 3);
    const std::string good = (std::filesystem::temp_directory_path() / "good.res").string();
    ASSERT_TRUE(writeResultFile(good, ws.leftSet).ok());
    const std::string bad = (std::filesystem::temp_directory_path() / "bad.res").string();
    std::ofstream(bad) << "not a result\n";
    const std::string unknown = (std::filesystem::temp_directory_path() / "labels.txt").string();
    ASSERT_TRUE(writeResultFile(unknown, ws.leftSet).ok());

    const struct {
        std::string path;
        std::vector<std::string> opened;
    } cases[] = {{good, {good}}, {bad, {}}, {unknown, {}}};
    for (const auto& c : cases) {
        RecordingHost host;
        host.dialogAnswers.push_back(c.path);
        // The watch wraps the host given to routeCommand and records the paths that were opened.
        OpenedFilesWatch watch(host);
        ASSERT_TRUE(routeCommand(1007, ws, watch));
        EXPECT_EQ(watch.openedFiles(), c.opened) << c.path;
    }
    // Another fiber file while the classes are unsaved: Cancel at the
    // question opens nothing.
    const std::string fibers = (std::filesystem::temp_directory_path() / "more.data").string();
    std::ofstream(fibers) << "1\n2\n0 0 0\n0.7 0.2 0.1\n1 0 0 0 1 0 0 0 1\n0.6\n1 0 0\n0.7 0.2 0.1\n1 0 0 0 1 0 0 0 1\n0.6\n";
    ws.leftSet.selected[0] = 1;
    RecordingHost asked;
    // Creates a class that is not saved, so opening fiber files next asks the save question; the
    // answers given to `asked` are not used.
    ASSERT_TRUE(routeCommand(1111, ws, asked));
    for (const SaveChoice answer : {SaveChoice::Cancel, SaveChoice::Discard}) {
        RecordingHost host;
        host.fileListAnswers.push_back({fibers});
        host.saveAnswers.push_back(answer);
        OpenedFilesWatch watch(host);
        ASSERT_TRUE(routeCommand(1001, ws, watch));
        ASSERT_EQ(host.questions.size(), 1u);
        // Cancel leaves the workspace as it is; Discard reads the file, and the workspace then
        // holds the single fiber checked below.
        EXPECT_EQ(watch.openedFiles(), answer == SaveChoice::Cancel ? std::vector<std::string>{}
                                                                   : std::vector<std::string>{fibers});
    }
    EXPECT_EQ(ws.leftSet.fiberCount(), 1);

    // Commands 1007 and 57601 open a document; 1008 does not.
    EXPECT_TRUE(opensDocument(1007));
    EXPECT_TRUE(opensDocument(57601));
    EXPECT_FALSE(opensDocument(1008));
    classPalette().classColours = saved;
}

// The status text goes to pane 121. Trace of distanceMatrixReport: with -1 representatives it
// gives the short form, uses "fiber" for a count of 1 and rounds 0.004 s to "0.00". With 812
// representatives it names both counts and rounds 12.345 to "12.35".
TEST_F(ControlsTest, DistanceMatrixTellsFibersAndTimeInTheStatusPane) {
    run(1201);
    ASSERT_TRUE(ws.leftSet.combinedDistances.has_value());
    EXPECT_TRUE(std::regex_match(host.statusPanes[121], std::regex(R"(Distance matrix of 4 fibers in \d+\.\d\d s)")))
        << host.statusPanes[121];
    EXPECT_EQ(distanceMatrixReport(1, -1, 0.004), "Distance matrix of 1 fiber in 0.00 s");
    EXPECT_EQ(distanceMatrixReport(50000, 812, 12.345),
              "Analysis ran on 812 representatives of 50000 fibers; distance matrix in 12.35 s");
}

TEST_F(ControlsTest, SingleAndBrushSayThatLockStartsPicking) {
    const struct {
        int command;
        bool locked;
        const char* text;
    } cases[] = {
        {1102, false, "Single: press \"Lock\" to start picking, then click fibers"},
        {1102, true, "Single: click fibers to pick them"},
        {1103, false, "Brush: press \"Lock\" to start picking, then drag over fibers"},
        {1103, true, "Brush: drag over fibers to pick them"},
    };
    for (const auto& c : cases) {
        // The hint depends on cameraLocked at the time the mode command runs, so it is set before
        // each run.
        ws.cameraLocked = c.locked ? 1 : 0;
        run(c.command);
        EXPECT_EQ(host.statusPanes[121], c.text);
    }
    run(1108);
    // The mode of command 1108 has no hint.
    EXPECT_EQ(selectionModeHint(ws), "");
}

}  // namespace
}  // namespace vardel
