/*
 * Checks the command table that maps ribbon ids to handlers and update handlers, running each
 * against a fresh Workspace and a RecordingHost that records redraws, messages, dialogs and status
 * panes. Each test prepares a Workspace, calls routeCommand or updateCommand with an id, then
 * inspects the workspace fields and what the host recorded. The routing tables are checked for
 * order and completeness, and every routed id is matched against a copy of the ribbon's string
 * table for its text and redraw flag. View toggles and presets are checked case by case, check
 * marks and captions are checked against workspace state, and a handler running out of memory must
 * end in one message.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>

#include "app/command_table.h"
#include "support/allocation_failure.h"
#include "support/recording_host.h"
#include "workspace/colour_modes.h"
#include "workspace/view_presets.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

using test::RecordingHost;

TEST(CommandRouting, TablesAreInIdOrderWithoutDuplicates) {
    int previous = 0;
    // Strictly increasing ids starting above zero rule out duplicates. Every route needs a handler
    // and a text.
    for (const CommandRoute& r : commandRoutes()) {
        EXPECT_GT(r.id, previous) << "route " << r.id;
        EXPECT_NE(r.handler, nullptr) << r.id;
        EXPECT_NE(r.text, nullptr) << r.id;
        previous = r.id;
    }
    previous = 0;
    for (const UpdateRoute& u : updateRoutes()) {
        EXPECT_GT(u.id, previous) << "update " << u.id;
        EXPECT_NE(u.handler, nullptr) << u.id;
        previous = u.id;
    }
}

// Every route runs on a fresh workspace (dialogs cancelled) and redraws
// exactly when its row says so; an unknown id is not handled.
TEST(CommandRouting, EveryRouteRunsAndHonoursItsRedrawColumn) {
    for (const CommandRoute& r : commandRoutes()) {
        SCOPED_TRACE(r.id);
        Workspace ws;
        RecordingHost host;
        // Every route must report itself handled; the host counts one redraw per redraw it
        // receives.
        ASSERT_TRUE(routeCommand(r.id, ws, host));
        EXPECT_EQ(host.redraws, r.redraw ? 1 : 0);
    }
    Workspace ws;
    RecordingHost host;
    // An unknown id is not handled and must not redraw.
    EXPECT_FALSE(routeCommand(9999, ws, host));
    EXPECT_EQ(host.redraws, 0);
}

// The string table of the commands, as the ribbon's prompts give it: id,
// text, and whether the view is redrawn (-1 where that depends on the outcome).
struct StringTableRow {
    // The command id the row describes.
    int id;
    const char* text;
    // 1 redraws, 0 does not, -1 is left unchecked because the redraw depends on the outcome.
    int redraw;
};
// Each routed id must appear here, though a row here need not be routed.
constexpr StringTableRow kStringTable[] = {
    {1001, "Open DTI", 0}, {1002, "Save DTI", 0}, {1003, "Open MDS", 0}, {1004, "Save MDS", 0},
    {1005, "Open DM", 0}, {1006, "Save DM", 0}, {1007, "Open Result", 1}, {1008, "Save Result", 0},
    {1009, "Append", 1}, {1010, "Export Classes", 0},
    {1011, "Open Config File", 1}, {1012, "Save Config File", 0}, {1021, "open volume date", 0},
    {1101, "Lock", 0}, {1102, "single selection", 0}, {1103, "brush selection", 0},
    {1104, "selection by class", 0}, {1105, "Clear the selections", 1}, {1106, "Hide the selected lines", 1},
    {1107, "Hide other lines", 1}, {1108, "None", 0}, {1109, "Show all lines", 1},
    {1111, "Create New Class", 1}, {1112, "Set New Class Color", 1}, {1113, "Clear Current Class", 1},
    {1114, "Add Lines To Current Class", 1}, {1115, "Merge Selected Classes", 1},
    {1121, "Create a new cube", 1}, {1122, "Choose the cube", 1}, {1123, "Resize the cube", 1},
    {1124, "X Position", 1}, {1125, "Y Position", 1}, {1126, "Z Position", 1}, {1130, "Choose the color", 1},
    {1131, "Clear the current cube", 1}, {1132, "Apply Cube Selection", 1}, {1140, "Add", 0}, {1141, "Sub", 0},
    {1150, "YZ plane position", 1}, {1151, "XZ plane position", 1}, {1152, "XY plane position", 1},
    {1160, "point size", -1}, {1170, "apply filter", 1}, {1180, "Filter Fiber", 1},
    {1181, "Add Mask Region", 1}, {1182, "Add Sphere Region", 1}, {1183, "Add Box Region", 1},
    {1184, "Add Cube Region", 1}, {1185, "Choose Region", 0}, {1186, "Region Role", 1}, {1187, "Show Region", 1},
    {1188, "Edit Region", 1}, {1189, "Remove Region", 1}, {1190, "Apply Regions", 1}, {1191, "Open Regions", 1},
    {1192, "Save Regions", 0},
    {1201, "Calculate Distance Matrix", 0}, {1202, "Distance methos", 0}, {1203, "alpha param", 0},
    {1204, "beta param", 0}, {1211, "Classify methods", 0}, {1212, "Do Classification", 1},
    {1213, "image param1", 0}, {1214, "image param2", 0}, {1215, "image clustering information", 0},
    {1220, "3D classify method", 0}, {1221, "Do 3D classify", 1}, {1222, "classify level", 1},
    {1223, "Principal Curve", 1}, {1224, "Clear All Principal Curves", 1}, {1225, "Keep Coherent", 0},
    {1226, "semi supervised", 1}, {1227, "single linkage", 1}, {1230, "Calculate 2D MDS", 1},
    {1231, "Calculate 3D MDS", 0}, {1232, "Representative settings", 0},
    {1240, "Dti Magnifier", 1}, {1241, "MDS Magnifier", 1},
    {1250, "Abstract lines using principal curve", 1}, {1251, "Return to original lines", 1},
    {1301, "Lock", 0}, {1302, "Open", -1}, {1303, "Classify", -1}, {1304, "Open result", -1},
    {1305, "remove", 0}, {1307, "Reject distance", 0}, {1311, "Adjust", 1}, {1321, "YZ", 1}, {1322, "XZ", 1}, {1323, "XY", 1},
    {1331, "Increase X", 1}, {1332, "Increase Y", 1}, {1333, "Increase Z", 1}, {1334, "Decrease X", 1},
    {1335, "Decrease Y", 1}, {1336, "Decrease Z", 1}, {1340, "left", 1}, {1341, "up", 1},
    {1342, "forward", 1}, {1343, "right", 1}, {1344, "down", 1}, {1345, "backward", 1}, {1346, "auto align", 1},
    {1401, "Line", 1}, {1402, "Point", 1},
    {1403, "stream tubes", 1}, {1404, "classification", 1}, {1405, "orientation", 1}, {1406, "direction", 1},
    {1410, "Axial view from superior (Ctrl+1)", 1}, {1411, "Sagittal view from the left (Ctrl+2)", 1},
    {1412, "Sagittal view from the right (Ctrl+3)", 1}, {1413, "Coronal view from anterior (Ctrl+4)", 1},
    {1414, "Coronal view from posterior (Ctrl+5)", 1}, {1415, "Reset the view (Ctrl+0)", 1},
    {1501, "fa statistics", 1}, {1502, "Profiles", 0},
    // The quick-access Open of the frame.
    {57601, "Open", 1},
    {57643, "Undo", 1}, {57644, "Redo", 1},
};

// Every routed id carries its string-table text and redraw flag, and the ids
// that only keep a control alive (their values are read by other commands)
// are routed and leave the workspace alone.
TEST(CommandRouting, RowsCarryTheirStringTableTextAndRedraw) {
    for (const CommandRoute& r : commandRoutes()) {
        SCOPED_TRACE(r.id);
        const auto row = std::find_if(std::begin(kStringTable), std::end(kStringTable),
                                      [&](const StringTableRow& t) { return t.id == r.id; });
        // Reaching the end of the table means the route has no string-table entry.
        ASSERT_NE(row, std::end(kStringTable)) << "no such command";
        EXPECT_STREQ(r.text, row->text);
        // Only rows with a fixed redraw are compared.
        if (row->redraw >= 0) {
            EXPECT_EQ(r.redraw, row->redraw == 1);
        }
    }
    // Built once, by an immediately invoked lambda, so each id can be tested for being routed.
    const std::set<int> routed = [] {
        std::set<int> ids;
        for (const CommandRoute& r : commandRoutes()) ids.insert(r.id);
        return ids;
    }();
    for (int id : {1170, 1202, 1203, 1204, 1211, 1214, 1215, 1220, 1231, 1301, 1307}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(routed.count(id));
        Workspace ws;
        RecordingHost host;
        // The handled flag is not checked here; the routed set above covers that.
        routeCommand(id, ws, host);
        EXPECT_TRUE(host.messages.empty());
        EXPECT_TRUE(host.dialogs.empty());
        EXPECT_TRUE(host.statusPanes.empty());
        // A fresh Workspace holds 0 in these fields, so each must still be 0 for the command to
        // have left the workspace alone.
        EXPECT_EQ(ws.cameraLocked, 0);
        EXPECT_EQ(ws.fourViewLayout, 0);
        EXPECT_EQ(ws.distanceMethod, 0);
    }
}

// One routed command: `before` prepares a fresh workspace, `after` judges the result, and
// `redraws` is the expected redraw count.
struct CommandCase {
    const char* name;
    int id;
    std::function<void(Workspace&)> before;
    std::function<bool(const Workspace&)> after;
    int redraws;
};

TEST(CommandRouting, ViewCommandsChangeTheirState) {
    // Each toggle is checked from both states, since a toggle flips its value: 1101 and 1225 turn
    // 0 into 1 and 1 into 0. Presentation and colour commands set their mode whatever it was
    // before.
    const CommandCase cases[] = {
        {"lock on", 1101, [](Workspace&) {}, [](const Workspace& w) { return w.cameraLocked == 1; }, 0},
        {"lock off", 1101, [](Workspace& w) { w.cameraLocked = 1; },
         [](const Workspace& w) { return w.cameraLocked == 0; }, 0},
        {"coherent on", 1225, [](Workspace&) {}, [](const Workspace& w) { return w.keepCoherent == 1; }, 0},
        {"coherent off", 1225, [](Workspace& w) { w.keepCoherent = 1; },
         [](const Workspace& w) { return w.keepCoherent == 0; }, 0},
        {"atlas lock does nothing", 1301, [](Workspace& w) { w.fourViewLayout = 1; },
         [](const Workspace& w) { return w.fourViewLayout == 1 && w.cameraLocked == 0; }, 0},
        {"lines", 1401, [](Workspace& w) { w.presentationMode = PresentationStreamTubes; },
         [](const Workspace& w) { return w.presentationMode == PresentationLines; }, 1},
        {"points", 1402, [](Workspace&) {}, [](const Workspace& w) { return w.presentationMode == PresentationPoints; }, 1},
        {"tubes", 1403, [](Workspace&) {},
         [](const Workspace& w) { return w.presentationMode == PresentationStreamTubes; }, 1},
        {"by class", 1404, [](Workspace& w) { w.colorMode = ColorOrientation; },
         [](const Workspace& w) { return w.colorMode == ColorClassification; }, 1},
        {"by orientation", 1405, [](Workspace&) {}, [](const Workspace& w) { return w.colorMode == ColorOrientation; }, 1},
        {"by direction", 1406, [](Workspace&) {}, [](const Workspace& w) { return w.colorMode == ColorDirection; }, 1},
        {"sagittal from the left", 1411, [](Workspace&) {},
         [](const Workspace& w) { return w.camera.currentRotation == presetRotation(ViewPreset::SagittalLeft); }, 1},
        {"coronal from anterior beside the atlas", 1413, [](Workspace& w) { w.fourViewLayout = 1; },
         [](const Workspace& w) {
             // With the four-view layout the preset turns both side cameras and leaves the main
             // camera at the identity.
             const Mat3 r = presetRotation(ViewPreset::CoronalAnterior);
             return w.leftCamera.currentRotation == r && w.rightCamera.currentRotation == r &&
                    w.camera.currentRotation == kIdentity3;
         },
         1},
        {"reset", 1415,
         [](Workspace& w) {
             applyViewPreset(w.camera, ViewPreset::SagittalRight);
             w.camera.zoom3D = 3.0f;
             w.camera.pan2DX = 0.5f;
         },
         [](const Workspace& w) {
             // Reset restores the 3D transform and zoom but keeps the 2D pan at 0.5.
             return w.camera.transform == kIdentity4 && w.camera.zoom3D == 1.0f && w.camera.pan2DX == 0.5f;
         },
         1},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace ws;
        c.before(ws);
        RecordingHost host;
        // A fresh workspace per case keeps one case's state out of the next; no case may show a
        // message.
        ASSERT_TRUE(routeCommand(c.id, ws, host));
        EXPECT_TRUE(c.after(ws));
        EXPECT_EQ(host.redraws, c.redraws);
        EXPECT_TRUE(host.messages.empty());
    }
}

TEST(CommandRouting, CreateMds3DDoesNothing) {
    Workspace ws;
    RecordingHost quiet;
    // 1231 is handled but shows no message and does not redraw.
    ASSERT_TRUE(routeCommand(1231, ws, quiet));
    EXPECT_TRUE(quiet.messages.empty());
    EXPECT_EQ(quiet.redraws, 0);
}

// One update check: `setup` prepares the workspace, and `checked` is the expected mark. `text` is
// the caption the update must give, or none when the caption is left alone. `keep` means the
// update leaves the mark as it is, so `checked` is then ignored.
struct UpdateCase {
    const char* name;
    std::function<void(Workspace&)> setup;
    int id;
    bool checked;
    std::optional<std::string> text;
    bool keep = false;
};

TEST(CommandUpdates, CheckMarksFollowTheWorkspace) {
    // A fresh workspace checks 1108, 1140, 1241 and 1404 and leaves 1101 unchecked, so these cases
    // also pin the defaults. 1251 reads abstractShown: 0 unchecks with "Switch Off", 1 checks with
    // "Switch On", and 2 keeps the mark without a caption.
    const UpdateCase cases[] = {
        {"unlocked", [](Workspace&) {}, 1101, false, std::nullopt},
        {"locked", [](Workspace& w) { w.cameraLocked = 1; }, 1101, true, std::nullopt},
        {"single", [](Workspace& w) { w.selectionMode = SelectionSingle; }, 1102, true, std::nullopt},
        {"single not brush", [](Workspace& w) { w.selectionMode = SelectionSingle; }, 1103, false, std::nullopt},
        {"brush", [](Workspace& w) { w.selectionMode = SelectionBrush; }, 1103, true, std::nullopt},
        {"none", [](Workspace&) {}, 1108, true, std::nullopt},
        {"brush not none", [](Workspace& w) { w.selectionMode = SelectionBrush; }, 1108, false, std::nullopt},
        {"by class", [](Workspace& w) { w.selectByClass = 1; }, 1104, true, std::nullopt},
        {"add", [](Workspace&) {}, 1140, true, std::nullopt},
        {"add off", [](Workspace& w) { w.subtractMode = 1; }, 1140, false, std::nullopt},
        {"sub", [](Workspace& w) { w.subtractMode = 1; }, 1141, true, std::nullopt},
        {"coherent", [](Workspace& w) { w.keepCoherent = 1; }, 1225, true, std::nullopt},
        {"dti magnifier", [](Workspace& w) { w.dtiMagnifier = 0; }, 1240, false, std::nullopt},
        {"mds magnifier", [](Workspace&) {}, 1241, true, std::nullopt},
        {"abstraction off", [](Workspace&) {}, 1251, false, "Switch Off"},
        {"abstraction on", [](Workspace& w) { w.leftSet.abstractShown = 1; }, 1251, true, "Switch On"},
        {"abstraction other", [](Workspace& w) { w.leftSet.abstractShown = 2; }, 1251, false, std::nullopt, true},
        {"two views", [](Workspace&) {}, 1301, false, std::nullopt},
        {"four views", [](Workspace& w) { w.fourViewLayout = 1; }, 1301, true, std::nullopt},
        {"overlay", [](Workspace& w) { w.atlasOverlay = 1; }, 1311, true, std::nullopt},
        {"lines", [](Workspace&) {}, 1401, true, std::nullopt},
        {"points", [](Workspace& w) { w.presentationMode = PresentationPoints; }, 1402, true, std::nullopt},
        {"points not lines", [](Workspace& w) { w.presentationMode = PresentationPoints; }, 1401, false, std::nullopt},
        {"tubes", [](Workspace& w) { w.presentationMode = PresentationStreamTubes; }, 1403, true, std::nullopt},
        {"classification", [](Workspace&) {}, 1404, true, std::nullopt},
        {"orientation", [](Workspace& w) { w.colorMode = ColorOrientation; }, 1405, true, std::nullopt},
        {"orientation not class", [](Workspace& w) { w.colorMode = ColorOrientation; }, 1404, false, std::nullopt},
        {"direction", [](Workspace& w) { w.colorMode = ColorDirection; }, 1406, true, std::nullopt},
        {"direction not orientation", [](Workspace& w) { w.colorMode = ColorDirection; }, 1405, false, std::nullopt},
    };
    for (const UpdateCase& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace ws;
        c.setup(ws);
        const auto u = updateCommand(c.id, ws);
        ASSERT_TRUE(u.has_value());
        EXPECT_EQ(u->keep, c.keep);
        // A kept mark carries no check state to compare.
        if (!c.keep) {
            EXPECT_EQ(u->checked, c.checked);
        }
        EXPECT_EQ(u->text, c.text);
    }
    // Commands without an update handler: always enabled, never checked.
    Workspace ws;
    // 1001 and 1230 have no update handler, so no update is returned.
    EXPECT_FALSE(updateCommand(1001, ws).has_value());
    EXPECT_FALSE(updateCommand(1230, ws).has_value());
}

// A toggle's check mark follows at once, without a redraw.
TEST(CommandUpdates, LockCheckMarkFollowsTheToggle) {
    Workspace ws;
    RecordingHost host;
    // Toggling three times from a fresh workspace, the mark reads on, off, on straight after each
    // run.
    for (bool expected : {true, false, true}) {
        routeCommand(1101, ws, host);
        EXPECT_EQ(updateCommand(1101, ws)->checked, expected);
    }
    // None of the three toggles redraws.
    EXPECT_EQ(host.redraws, 0);
}

}  // namespace
// A handler that runs out of memory where no reader or analysis catches it
// shows a message; the program goes on. (Switching to the abstract lines
// copies the lists, so each of its allocations is made to fail in turn.)
TEST(CommandRouting, AHandlerRunningOutOfMemoryIsShownNotFatal) {
    Workspace ws;
    RecordingHost host;
    // A bent three-point fiber at height y, with its curvature computed as a loaded fiber would
    // have.
    auto line = [](float y) {
        Fiber f;
        f.setPoints({{0, y, 0}, {1, y, 0}, {2, y, 0.5f}});
        f.computeCurvature();
        return f;
    };
    // Returns the count of allocations made by the routed command. The setup lambda runs before
    // each attempt and rebuilds the same three fibers with one abstract line, so each attempt
    // starts from the same state.
    const long allocations = test::failEachAllocationInTurn(
        [&] {
            ws.leftSet = FiberSet{};
            ws.leftSet.fibers = {line(0), line(1), line(2)};
            ws.leftSet.resetFiberFlags();
            ws.leftSet.originalFibers = ws.leftSet.fibers;
            ws.leftSet.abstractFibers = {line(1)};
            ws.leftSet.abstractIndex = {0, 0, 0};
            ws.leftSet.abstractionAvailable = 1;
            host.messages.clear();
        },
        [&] { EXPECT_TRUE(routeCommand(1251, ws, host)); },
        [&](bool failed) {
            // A run with no failure switches to the abstract lines: one fiber shown and no
            // message.
            if (!failed) {
                EXPECT_TRUE(host.messages.empty());
                EXPECT_EQ(ws.leftSet.fiberCount(), 1);
                return;
            }
            // A failed allocation must produce exactly one message, with the out-of-memory text
            // and the caption "Error!".
            ASSERT_EQ(host.messages.size(), 1u);
            EXPECT_EQ(host.messages[0].text, kOutOfMemoryMessage);
            EXPECT_EQ(host.messages[0].caption, "Error!");
        });
    // More than five allocations means several distinct failure points were exercised.
    EXPECT_GT(allocations, 5);
}

}  // namespace vardel
