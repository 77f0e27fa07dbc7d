/*
 * Drives the selection, class, box, undo and file commands of the left fiber set through
 * routeCommand, with a RecordingHost in place of the window, then checks the workspace and what
 * the host recorded. Each test starts from a six-fiber workspace and the ribbon values set by
 * ribbonAtStart. Results are read back from the host's slider, colour, combo and status-pane maps,
 * which are keyed by control id. GestureTest adds mouse input through handleMouse with a fake hit
 * test, so picks, brush strokes, lassos, hovers and filter drags can be checked as undo steps.
 * Pane 120 carries the selection count and pane 121 the undo and redo text.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <utility>

#include "app/command_table.h"
#include "app/commands/selection_commands.h"
#include "app/commands/undo_commands.h"
#include "app/mouse_handoffs.h"
#include "selection/class_palette.h"
#include "selection/selection_fixtures.h"
#include "support/recording_host.h"
#include "workspace/mouse.h"

namespace vardel {
namespace {

using test::flags;
using test::RecordingHost;

// Colours are packed with red in the lowest byte: the box test writes 0xff0000 and reads back the
// float colour {0, 0, 1}.
constexpr uint32_t kRed = 0x0000ff;
constexpr uint32_t kYellow = 0x00ffff;

// The ribbon as it starts: the box sliders at their positions and ranges,
// the colour buttons at their first colours.
void ribbonAtStart(RecordingHost& host) {
    // The size slider starts at 10 and each centre slider at 100 within 0 to 200; a centre
    // position of 100 reads back as box centre 0 in the undo test.
    host.sliders[1123] = {10, 0, 100};
    for (int id : {1124, 1125, 1126}) host.sliders[id] = {100, 0, 200};
    host.colours[1112] = kRed;
    host.colours[1130] = kYellow;
}

// Keeps the program-wide palette as it was for the tests that follow.
class CommandTest : public ::testing::Test {
protected:
    // Class Color and the restore path write into classPalette(), which outlives each test, so the
    // colours are saved here and written back in TearDown. Without that, a later test would see an
    // earlier test's colours.
    void SetUp() override {
        saved_ = classPalette().classColours;
        // Six fibers, so every flags vector and label vector below has six entries.
        test::prepareWorkspace(ws, 6);
        ribbonAtStart(host);
    }
    void TearDown() override { classPalette().classColours = saved_; }

    // An ASSERT inside a helper returns only from the helper, so a command that is not routed ends
    // this call, not the test. The id is printed with the failure.
    void run(int id) { ASSERT_TRUE(routeCommand(id, ws, host)) << id; }
    // Only sets flags to 1 and never clears them, so it adds to whatever the last command left
    // selected. Copying into previousSelection keeps the two in step, as they are after a
    // committed pick.
    void select(std::initializer_list<int> fibers) {
        for (int i : fibers) ws.leftSet.selected[static_cast<size_t>(i)] = 1;
        ws.leftSet.previousSelection = ws.leftSet.selected;
    }
    // Pane 121 is where undo and redo report their step, for example "Undo: Merge Classes" or
    // "Nothing to undo".
    const std::string& info() { return host.statusPanes[121]; }

    Workspace ws;
    RecordingHost host;

private:
    std::array<Rgb, kClassColourCount> saved_{};
};

// Each case runs one command, then checks the workspace field it sets and the check state
// updateCommand reports. 1104 appears twice because it toggles selectByClass: the first run turns
// it on and checks the button, and the second turns it off and unchecks it. No case may redraw or
// add an undo step.
TEST_F(CommandTest, BasicToolsSetTheirModesWithoutRedrawing) {
    const struct {
        int id;
        std::function<bool(const Workspace&)> holds;
        bool checked;
    } cases[] = {
        {1102, [](const Workspace& w) { return w.selectionMode == SelectionSingle; }, true},
        {1103, [](const Workspace& w) { return w.selectionMode == SelectionBrush; }, true},
        {1108, [](const Workspace& w) { return w.selectionMode == SelectionNone; }, true},
        {1104, [](const Workspace& w) { return w.selectByClass == 1; }, true},
        {1104, [](const Workspace& w) { return w.selectByClass == 0; }, false},
        {1141, [](const Workspace& w) { return w.subtractMode == 1; }, true},
        {1140, [](const Workspace& w) { return w.subtractMode == 0; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        run(c.id);
        EXPECT_TRUE(c.holds(ws));
        EXPECT_EQ(updateCommand(c.id, ws)->checked, c.checked);
    }
    EXPECT_EQ(host.redraws, 0);
    EXPECT_FALSE(ws.undoHistory.canUndo()) << "modes are no hand-made state";
}

// One workspace goes through the class commands in turn, so each step starts from the labels the
// previous step left. A label is a class index, or -1 for no class.
TEST_F(CommandTest, SelectionAndClassCommandsChangeTheLeftSet) {
    select({1, 2});
    run(1106);  // Hide
    EXPECT_EQ(ws.leftSet.visible, flags({1, 0, 0, 1, 1, 1}));
    run(1109);  // Show All
    EXPECT_EQ(ws.leftSet.visible, flags({1, 1, 1, 1, 1, 1}));
    select({0, 3});
    run(1111);  // Create New Class
    EXPECT_EQ(ws.leftSet.labels, (std::vector<int32_t>{0, -1, -1, 0, -1, -1}));
    host.colours[1112] = 0x00ff00;
    select({3});
    run(1112);  // Class Color: the class of fiber 3
    EXPECT_EQ(classPalette().classColours[0], (Rgb{0.0f, 1.0f, 0.0f}));
    run(1105);  // Clear
    EXPECT_EQ(host.statusPanes[120], "Selected line amount: 0") << "the counts follow a changed selection";
    select({5});
    run(1114);  // Add Lines: fiber 5 has no class
    EXPECT_EQ(ws.leftSet.selected, flags({0, 0, 0, 0, 0, 1})) << "nothing to add to: the selection stays";
    // Fiber 0 is added to fiber 5, which is still selected. Add Lines then puts fiber 5 into class
    // 0, the class of fiber 0.
    select({0});
    run(1114);
    EXPECT_EQ(ws.leftSet.labels, (std::vector<int32_t>{0, -1, -1, 0, -1, 0}));
    // Fiber 4 gets a second class so that Merge has two classes to join. After the merge, every
    // labelled fiber is in class 0 and classCount drops to 1.
    select({4});
    run(1111);
    select({0, 3, 4, 5});
    run(1115);  // Merge Classes
    EXPECT_EQ(ws.leftSet.labels, (std::vector<int32_t>{0, -1, -1, 0, 0, 0}));
    EXPECT_EQ(ws.leftSet.classCount, 1);
    select({3});
    run(1113);  // Clear Class
    EXPECT_EQ(ws.leftSet.labels, (std::vector<int32_t>{0, -1, -1, -1, 0, 0}));
    run(1107);  // Other: nothing selected, everything hidden
    EXPECT_EQ(ws.leftSet.visible, flags({0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(host.messages.empty());
}

// Three new boxes give combo items "1" to "3", with the last one chosen. A new box sets the size
// slider to 9 and the centre sliders to 100, and shows the box's colour from boxColourList.
TEST_F(CommandTest, NewBoxesFillTheComboAndTheControls) {
    for (int k = 0; k < 3; ++k) run(1121);
    EXPECT_EQ(host.comboItems[1122], (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(host.comboIndex(1122), 2);
    EXPECT_EQ(host.sliders[1123].position, 9);
    for (int id : {1124, 1125, 1126}) EXPECT_EQ(host.sliders[id].position, 100);
    EXPECT_EQ(host.colours[1130], classPalette().boxColourList[2]);

    // The sliders move the chosen box; choosing a box shows its values.
    host.sliders[1123].position = 50;
    // Size position 50 gives half size 0.101 here, and 100 gives 0.201 in the apply test.
    run(1123);
    EXPECT_FLOAT_EQ(ws.selectionBoxes[2].halfSize, 0.101f);
    // Centre position 150 gives x 0.25; elsewhere 100 gives 0 and 40 gives -0.3, which is 0.005
    // per step around 100.
    host.sliders[1124].position = 150;
    run(1124);
    EXPECT_FLOAT_EQ(ws.selectionBoxes[2].centre.x, 0.25f);
    host.colours[1130] = 0xff0000;
    run(1130);
    EXPECT_EQ(ws.selectionBoxes[2].colour, (std::array<float, 3>{0.0f, 0.0f, 1.0f}));
    // Choosing box 0 loads its values into the controls. Choosing box 2 again shows that the moved
    // values were stored on the box, not only on the sliders.
    host.comboSelection[1122] = 0;
    run(1122);
    EXPECT_EQ(host.sliders[1123].position, 9);
    EXPECT_EQ(host.sliders[1124].position, 100);
    EXPECT_EQ(host.colours[1130], classPalette().boxColourList[0]);
    host.comboSelection[1122] = 2;
    run(1122);
    EXPECT_EQ(host.sliders[1123].position, 50);
    EXPECT_EQ(host.sliders[1124].position, 150);
    EXPECT_EQ(host.colours[1130], 0xff0000u);
    EXPECT_TRUE(host.messages.empty());
}

// The combo index is zero-based, so selection 1 removes the middle box. The third box slides down
// to index 1, the items are renumbered "1", "2", and the first box becomes the chosen one.
TEST_F(CommandTest, RemovingBoxOneOfThreeKeepsItemsOneAndTwoWithTheFirstChosen) {
    for (int k = 0; k < 3; ++k) run(1121);
    host.sliders[1124].position = 40;
    run(1124);  // box 3 moves
    host.comboSelection[1122] = 1;
    run(1131);
    ASSERT_EQ(ws.selectionBoxes.size(), 2u);
    EXPECT_FLOAT_EQ(ws.selectionBoxes[1].centre.x, -0.3f) << "the former third box";
    EXPECT_EQ(host.comboItems[1122], (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(host.comboIndex(1122), 0);
    EXPECT_EQ(host.sliders[1124].position, 100) << "the controls show box 1";
}

// Two boxes of half size 0.201, both around the centre, overlap, so boxCommonFibers is read before
// applying. Apply must add those fibers to the selection, keep fiber 5, remove every box and empty
// the combo.
TEST_F(CommandTest, ApplySelectionSelectsTheCommonFibersAndRemovesEveryBox) {
    select({5});
    run(1121);
    host.sliders[1123].position = 100;
    run(1123);  // boxes of half size 0.201 around the centre
    run(1121);
    host.sliders[1123].position = 100;
    run(1123);
    const std::vector<int> common = ws.boxCommonFibers;
    ASSERT_FALSE(common.empty());
    run(1132);
    EXPECT_TRUE(ws.selectionBoxes.empty());
    EXPECT_TRUE(host.comboItems[1122].empty());
    for (int i : common) EXPECT_EQ(ws.leftSet.selected[static_cast<size_t>(i)], 1) << i;
    EXPECT_EQ(ws.leftSet.selected[5], 1) << "the earlier selection stays";
    EXPECT_EQ(ws.leftSet.previousSelection, ws.leftSet.selected);
    EXPECT_EQ(host.statusPanes[120].rfind("Selected line amount: ", 0), 0u);
    EXPECT_TRUE(host.messages.empty());
}

// Each box control needs a chosen box and warns exactly once when there is none. Apply with no box
// does nothing and shows nothing.
TEST_F(CommandTest, BoxCommandsWithoutABoxWarn) {
    for (int id : {1123, 1124, 1125, 1126, 1130, 1131}) {
        SCOPED_TRACE(id);
        host.messages.clear();
        run(id);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].text, "Please create a box before you do this!");
        EXPECT_EQ(host.messages[0].caption, "Warrning!");
    }
    host.messages.clear();
    run(1132);
    EXPECT_TRUE(host.messages.empty()) << "applying with no box shows nothing";
    EXPECT_TRUE(ws.selectionBoxes.empty());
}

// The merge runs with selectByClass on, with one fiber from each of the two classes selected.
TEST_F(CommandTest, UndoNamesTheStepAndRedoBringsItBack) {
    run(kUndoCommand);
    EXPECT_EQ(info(), "Nothing to undo");
    select({0, 1});
    run(1111);
    select({2, 3});
    run(1111);
    select({0, 2});
    ws.selectByClass = 1;
    run(1115);
    const std::vector<int32_t> merged = ws.leftSet.labels;
    run(kUndoCommand);
    EXPECT_EQ(info(), "Undo: Merge Classes");
    // Undo brings back both classes, and also the selection the merge used, so the count pane
    // reads 2 again.
    EXPECT_EQ(ws.leftSet.labels, (std::vector<int32_t>{0, 0, 1, 1, -1, -1}));
    EXPECT_EQ(ws.leftSet.classCount, 2);
    EXPECT_EQ(ws.leftSet.selected, flags({1, 0, 1, 0, 0, 0})) << "the selection the merge used is back";
    EXPECT_EQ(host.statusPanes[120].rfind("Selected line amount: 2", 0), 0u);
    run(kRedoCommand);
    EXPECT_EQ(info(), "Redo: Merge Classes");
    EXPECT_EQ(ws.leftSet.labels, merged);
    run(kRedoCommand);
    EXPECT_EQ(info(), "Nothing to redo");
    EXPECT_EQ(host.redraws, 7);
}

// Four slider moves in a row make one Box Position step, so the history holds two New Box steps
// and one move. Undoing the move puts the slider back to 100, and undoing a New Box removes its
// combo item.
TEST_F(CommandTest, UndoOfBoxCommandsKeepsTheComboInStep) {
    run(1121);
    run(1121);
    for (int p : {110, 120, 130, 140}) {
        host.sliders[1124].position = p;
        run(1124);
    }
    EXPECT_EQ(ws.undoHistory.undoCount(), 3u) << "one drag, one step";
    run(kUndoCommand);
    EXPECT_EQ(info(), "Undo: Box Position");
    EXPECT_EQ(ws.selectionBoxes[1].centre.x, 0.0f);
    EXPECT_EQ(host.sliders[1124].position, 100);
    run(kUndoCommand);
    EXPECT_EQ(info(), "Undo: New Box");
    EXPECT_EQ(host.comboItems[1122], (std::vector<std::string>{"1"}));
    EXPECT_EQ(host.comboIndex(1122), 0);
    run(kRedoCommand);
    EXPECT_EQ(host.comboItems[1122], (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(ws.selectionBoxes.size(), 2u);
}

// With no dialog answer queued, the first open is cancelled and the history must survive. The
// second open discards the unsaved class and loads five fibers, after which there is nothing to
// undo.
TEST_F(CommandTest, OpeningAFiberFileClearsTheHistory) {
    select({0});
    run(1111);
    ASSERT_TRUE(ws.undoHistory.canUndo());
    run(1001);  // cancelled: nothing replaced, nothing forgotten
    EXPECT_TRUE(ws.undoHistory.canUndo());
    // The class made above is unsaved: the open asks first.
    host.saveAnswers.push_back(SaveChoice::Discard);
    host.dialogAnswers.push_back(std::string(VARDEL_FIXTURES) + "/five_fibers.data");
    run(1001);
    ASSERT_EQ(ws.leftSet.fiberCount(), 5);
    EXPECT_FALSE(ws.undoHistory.canUndo());
    run(kUndoCommand);
    EXPECT_EQ(info(), "Nothing to undo");
}

// The file holds the header, fiber count 6, class count 2 and one label per fiber. Opening it
// through quick-access Open must be a single Open Result step, and undoing it returns every label
// to -1.
TEST_F(CommandTest, AResultOpenedThroughQuickAccessOpenIsOneStep) {
    const std::string res = ::testing::TempDir() + "/six.res";
    std::ofstream(res) << "RES\n6\n2\n0\n1\n1\n0\n-1\n1\n";
    host.dialogAnswers.push_back(res);
    run(57601);
    ASSERT_EQ(ws.leftSet.labels, (std::vector<int32_t>{0, 1, 1, 0, -1, 1}));
    EXPECT_EQ(ws.undoHistory.undoCount(), 1u);
    run(kUndoCommand);
    EXPECT_EQ(info(), "Undo: Open Result");
    EXPECT_EQ(ws.leftSet.labels, std::vector<int32_t>(6, -1));
}

// Fibers 0 and 2 are in class 1, so choosing class 1 selects just those two, redraws once and
// records one Select Class step.
TEST_F(CommandTest, SelectingAClassFromTheListIsOneStep) {
    ws.leftSet.labels = {1, -1, 1, 0, -1, -1};
    ws.leftSet.classCount = 2;
    selectClassFromList(ws, host, 1);
    EXPECT_EQ(ws.leftSet.selected, flags({1, 0, 1, 0, 0, 0}));
    EXPECT_EQ(host.statusPanes[120].rfind("Selected line amount: 2", 0), 0u);
    EXPECT_EQ(host.redraws, 1);
    run(kUndoCommand);
    EXPECT_EQ(info(), "Undo: Select Class");
    EXPECT_EQ(ws.leftSet.selected, flags({0, 0, 0, 0, 0, 0}));
}

// The mouse, as the view hands it on: locked camera, a fake 3D pass that
// finds fiber x / 80 under 3D column x.
class GestureTest : public CommandTest {
protected:
    // The fake hit test maps x below 400 to fiber x / 80, so x 90 gives fiber 1 and x 170 gives
    // fiber 2; from x 400 on it finds nothing. The camera is locked for the selection gestures,
    // and the filter test unlocks it.
    void SetUp() override {
        CommandTest::SetUp();
        hooks = makeMouseHandoffs(host, [](const Workspace&, int x, int) {
            return test::hitsOf(x < 400 ? std::vector<int>{x / 80} : std::vector<int>{});
        });
        ws.cameraLocked = 1;
    }
    void press(int x, int y) { handleMouse(ws, {MouseMessage::LeftPress, x, y}, hooks); }
    void release(int x, int y) { handleMouse(ws, {MouseMessage::LeftRelease, x, y}, hooks); }
    void move(int x, int y, ButtonState b = ButtonState::Left) {
        handleMouse(ws, {MouseMessage::Move, x, y, b}, hooks);
    }

    // Built in SetUp and passed to every handleMouse call, so gestures reach the host and the fake
    // hit test.
    MouseHandoffs hooks;
};

// A fiber only hovered over is not what the next command acts on once the
// pointer has left the view for the ribbon.
TEST_F(GestureTest, LeavingTheViewTakesTheHoverPreviewAway) {
    // Fiber 4 is selected for real, while the hover adds fiber 1 only as a preview. Leave must
    // take the preview away, so that Hide acts on fiber 4 alone and records one step.
    select({4});
    move(90, 10, ButtonState::None);  // hover over fiber 1
    ASSERT_EQ(ws.leftSet.selected, flags({0, 1, 0, 0, 1, 0}));
    handleMouse(ws, {MouseMessage::Leave}, hooks);
    EXPECT_EQ(ws.leftSet.selected, flags({0, 0, 0, 0, 1, 0}));
    EXPECT_EQ(host.statusPanes[120].rfind("Selected line amount: 1", 0), 0u);
    run(1106);  // "Hide"
    EXPECT_EQ(ws.leftSet.visible, flags({1, 1, 1, 1, 0, 1}));
    EXPECT_EQ(ws.undoHistory.undoCount(), 1u);
}

// The hover changes the selection and the count but adds no undo step. The pick at x 170 takes
// fiber 2, and the brush from 250 to 330 adds fibers 3 and 4. The lasso lies beyond x 400, where
// the hit test finds nothing, so only the lasso can add fiber 5. Each undo then removes one
// gesture, newest first.
TEST_F(GestureTest, PicksStrokesAndLassosAreUndoStepsAndHoverIsNot) {
    move(90, 10, ButtonState::None);  // hover over fiber 1
    EXPECT_EQ(ws.leftSet.selected, flags({0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(host.statusPanes[120].rfind("Selected line amount: 1", 0), 0u);
    EXPECT_FALSE(ws.undoHistory.canUndo());

    ws.selectionMode = SelectionSingle;
    press(170, 10);
    release(170, 10);
    EXPECT_EQ(ws.leftSet.previousSelection, flags({0, 0, 1, 0, 0, 0}));

    ws.selectionMode = SelectionBrush;
    press(250, 10);
    move(330, 10);
    release(330, 10);
    EXPECT_EQ(ws.leftSet.previousSelection, flags({0, 0, 1, 1, 1, 0}));

    press(695, 290);  // around fiber 5's point (700, 300)
    move(705, 290);
    move(705, 310);
    move(695, 310);
    release(695, 310);
    EXPECT_EQ(ws.leftSet.previousSelection, flags({0, 0, 1, 1, 1, 1}));

    run(kUndoCommand);
    EXPECT_EQ(info(), "Undo: Lasso");
    run(kUndoCommand);
    EXPECT_EQ(info(), "Undo: Brush");
    EXPECT_EQ(ws.leftSet.previousSelection, flags({0, 0, 1, 0, 0, 0}));
    run(kUndoCommand);
    EXPECT_EQ(info(), "Undo: Pick");
    EXPECT_EQ(ws.leftSet.previousSelection, flags({0, 0, 0, 0, 0, 0}));
    run(kUndoCommand);
    EXPECT_EQ(info(), "Nothing to undo");
}

// Each drag of a filter widget, whatever its number of moves, is one undo
// step that brings back the bounds and which fibers pass.
TEST_F(GestureTest, EachFilterWidgetDragIsOneUndoStep) {
    // Unlocked so that the presses drag the filter widgets.
    ws.cameraLocked = 0;
    ws.leftSet.lengthMin = 1.0f;  // fiber i is i + 1 long, its mean FA 0.1 (i + 1)
    ws.leftSet.lengthMax = 6.0f;
    ws.leftSet.faMin = 0.1f;
    ws.leftSet.faMax = 0.6f;
    // y is flipped against viewHeight to turn the rect's centre into the mouse's coordinates.
    const auto centre = [this](TwoViewRect rect) {
        const Viewport& r = ws.twoViewRects[rect];
        return std::pair{(r.x0 + r.x1) / 2, ws.viewHeight - (r.y0 + r.y1) / 2};
    };
    const auto [lx, ly] = centre(RectLengthWidget);
    press(lx, ly);
    move(lx + 40, ly);
    // With lengths from 1 to 6, a lower bound of 0.4 is 1 + 0.4 × 5 = 3, so fibers 2 to 5 pass.
    // The 80-pixel drag moves the bound from 0 to 0.4, which is 0.005 per pixel.
    move(lx + 80, ly);  // lower bound 0.4: length 3 and more
    release(lx + 80, ly);
    const std::vector<uint8_t> longer = flags({0, 0, 1, 1, 1, 1});
    EXPECT_EQ(ws.leftSet.passesFilter, longer);
    EXPECT_EQ(ws.undoHistory.undoCount(), 1u);

    const auto [fx, fy] = centre(RectFaWidget);
    handleMouse(ws, {MouseMessage::RightPress, fx, fy}, hooks);
    move(fx - 50, fy, ButtonState::Right);
    // The 100-pixel drag lowers the upper bound from 1 to 0.5. That is an FA of 0.1 + 0.5 × 0.5 =
    // 0.35, so fibers 0 to 2 pass on FA, and only fiber 2 also passes on length.
    move(fx - 100, fy, ButtonState::Right);  // upper bound 0.5: FA 0.35 at most
    release(fx - 100, fy);
    EXPECT_EQ(ws.leftSet.passesFilter, flags({0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(ws.undoHistory.undoCount(), 2u);

    // Undo restores each bound and the passing flags, newest first, and redo puts back the 0.4
    // bound together with its result.
    run(kUndoCommand);
    EXPECT_EQ(info(), "Undo: FA Filter");
    EXPECT_EQ(ws.faFilterHigh, 1.0f);
    EXPECT_EQ(ws.leftSet.passesFilter, longer);
    run(kUndoCommand);
    EXPECT_EQ(info(), "Undo: Length Filter");
    EXPECT_EQ(ws.lengthFilterLow, 0.0f);
    EXPECT_EQ(ws.leftSet.passesFilter, flags({1, 1, 1, 1, 1, 1}));
    run(kRedoCommand);
    EXPECT_FLOAT_EQ(ws.lengthFilterLow, 0.4f);
    EXPECT_EQ(ws.leftSet.passesFilter, longer);
}

}  // namespace
}  // namespace vardel
