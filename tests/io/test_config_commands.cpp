/*
 * Checks the configuration commands as the user reaches them: routeCommand with 1012 saves the
 * left set and with 1011 opens a configuration into it. A RecordingHost records the file dialogs,
 * messages, redraws and illumination inits, and answers each dialog from dialogAnswers; with no
 * answer left, the dialog counts as cancelled.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/command_table.h"
#include "io/config_file.h"
#include "support/recording_host.h"
#include "test_config_support.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

using namespace vardel::test;

void expectConfigDialog(const RecordingHost& host, bool save, const char* title) {
    ASSERT_EQ(host.dialogs.size(), 1u);
    EXPECT_EQ(host.dialogs[0].save, save);
    EXPECT_EQ(host.dialogs[0].title, title);
    ASSERT_EQ(host.dialogs[0].filters.size(), 2u);
    EXPECT_EQ(host.dialogs[0].filters[0].text, "Config Files (*.conf)");
    EXPECT_EQ(host.dialogs[0].filters[0].pattern, "*.conf");
    EXPECT_EQ(host.dialogs[0].filters[1].text, "All Files (*.*)");
    EXPECT_EQ(host.dialogs[0].filters[1].pattern, "*.*");
}

TEST(ConfigCommands, SaveThenOpenRestoresTheLeftSet) {
    ConfigFolder dir;
    Workspace ws;
    ws.leftSet = abstractedSet();
    RecordingHost save;
    save.dialogAnswers.push_back(dir.path("brain.conf"));
    // Saving shows no message and does not redraw.
    ASSERT_TRUE(routeCommand(1012, ws, save));
    expectConfigDialog(save, true, "Save Config File");
    EXPECT_TRUE(save.messages.empty());
    EXPECT_EQ(save.redraws, 0);
    EXPECT_TRUE(std::filesystem::exists(dir.path("brain.ar")));

    Workspace other;
    RecordingHost open;
    open.dialogAnswers.push_back(dir.path("brain.conf"));
    ASSERT_TRUE(routeCommand(1011, other, open));
    expectConfigDialog(open, false, "Open Config File");
    EXPECT_TRUE(open.messages.empty());
    // Opening redraws once, runs one illumination init, and leaves the right set empty.
    EXPECT_EQ(open.redraws, 1);
    EXPECT_EQ(open.illuminationInits, 1);
    EXPECT_EQ(pointsOf(other.leftSet.fibers), pointsOf(abstractedSet().originalFibers));
    EXPECT_TRUE(other.rightSet.fibers.empty());
}

TEST(ConfigCommands, ProblemsAreShownNeverSilent) {
    ConfigFolder dir;
    Workspace ws;
    ws.leftSet = abstractedSet();
    {
        RecordingHost host;
        host.dialogAnswers.push_back(dir.path("my brain.conf"));
        routeCommand(1012, ws, host);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].caption, "Error!");
        EXPECT_NE(host.messages[0].text.find("blank"), std::string::npos);
    }
    ASSERT_TRUE(writeConfigurationFile(abstractedSet(), dir.path("brain.conf")).outcome.ok());
    // With one companion removed, the open warns but still loads the three fibers.
    std::filesystem::remove(dir.path("brain_abstract.mds"));
    {
        RecordingHost host;
        host.dialogAnswers.push_back(dir.path("brain.conf"));
        routeCommand(1011, ws, host);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].caption, "Warning!");
        EXPECT_NE(host.messages[0].text.find("brain_abstract.mds"), std::string::npos);
        EXPECT_EQ(ws.leftSet.fiberCount(), 3);
    }
    {
        RecordingHost host;
        // A missing .conf is an error naming the file, and no illumination init runs.
        host.dialogAnswers.push_back(dir.path("nothing.conf"));
        routeCommand(1011, ws, host);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].caption, "Error!");
        EXPECT_NE(host.messages[0].text.find("nothing.conf"), std::string::npos);
        EXPECT_EQ(host.illuminationInits, 0);
    }
    {
        // A cancelled dialog does nothing.
        RecordingHost host;
        // No dialog answers are queued, so both dialogs count as cancelled.
        routeCommand(1011, ws, host);
        routeCommand(1012, ws, host);
        EXPECT_TRUE(host.messages.empty());
        EXPECT_EQ(ws.leftSet.fiberCount(), 3);
    }
}

}  // namespace
}  // namespace vardel
