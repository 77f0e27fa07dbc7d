#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "app/command_table.h"
#include "support/recording_host.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

using test::RecordingHost;

TEST(CommandRouting, TablesAreInIdOrderWithoutDuplicates) {
    int previous = 0;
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
        ASSERT_TRUE(routeCommand(r.id, ws, host));
        EXPECT_EQ(host.redraws, r.redraw ? 1 : 0);
    }
    Workspace ws;
    RecordingHost host;
    EXPECT_FALSE(routeCommand(9999, ws, host));
    EXPECT_EQ(host.redraws, 0);
}

struct CommandCase {
    const char* name;
    int id;
    std::function<void(Workspace&)> before;
    std::function<bool(const Workspace&)> after;
    int redraws;
};

TEST(CommandRouting, ViewCommandsChangeTheirState) {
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
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace ws;
        c.before(ws);
        RecordingHost host;
        ASSERT_TRUE(routeCommand(c.id, ws, host));
        EXPECT_TRUE(c.after(ws));
        EXPECT_EQ(host.redraws, c.redraws);
        EXPECT_TRUE(host.messages.empty());
    }
}

TEST(CommandRouting, CreateMdsOnlyApologises) {
    Workspace ws;
    RecordingHost host;
    ASSERT_TRUE(routeCommand(1230, ws, host));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "This function is not available on this version!");
    EXPECT_EQ(host.messages[0].caption, "Sorry!");
    EXPECT_EQ(host.redraws, 1);
    EXPECT_TRUE(ws.leftSet.embedding.empty());

    RecordingHost quiet;
    ASSERT_TRUE(routeCommand(1231, ws, quiet));
    EXPECT_TRUE(quiet.messages.empty());
    EXPECT_EQ(quiet.redraws, 0);
}

struct UpdateCase {
    const char* name;
    std::function<void(Workspace&)> setup;
    int id;
    bool checked;
    std::optional<std::string> text;
    bool keep = false;
};

TEST(CommandUpdates, CheckMarksFollowTheWorkspace) {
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
    };
    for (const UpdateCase& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace ws;
        c.setup(ws);
        const auto u = updateCommand(c.id, ws);
        ASSERT_TRUE(u.has_value());
        EXPECT_EQ(u->keep, c.keep);
        if (!c.keep) {
            EXPECT_EQ(u->checked, c.checked);
        }
        EXPECT_EQ(u->text, c.text);
    }
    // Commands without an update handler: always enabled, never checked.
    Workspace ws;
    EXPECT_FALSE(updateCommand(1001, ws).has_value());
    EXPECT_FALSE(updateCommand(1230, ws).has_value());
}

// A toggle's check mark follows at once, without a redraw.
TEST(CommandUpdates, LockCheckMarkFollowsTheToggle) {
    Workspace ws;
    RecordingHost host;
    for (bool expected : {true, false, true}) {
        routeCommand(1101, ws, host);
        EXPECT_EQ(updateCommand(1101, ws)->checked, expected);
    }
    EXPECT_EQ(host.redraws, 0);
}

}  // namespace
}  // namespace vardel
