#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "analysis/distance_matrix.h"
#include "app/command_table.h"
#include "io/data_files.h"
#include "io_test_support.h"
#include "support/recording_host.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

using test::fiveFiberSet;
using test::fixture;
using test::readText;
using test::RecordingHost;
using test::TempDir;

struct DialogCase {
    int id;
    bool save;
    const char* title;
    const char* filterText;
    const char* pattern;
    int redraws;
};
constexpr DialogCase kDialogs[] = {
    {1002, true, "Save DTI File", "DTI Files (*.hhr)", "*.hhr", 0},
    {1003, false, "Open MDS File", "MDS Files (*.mds)", "*.mds", 0},
    {1005, false, "Open Distance Matrix File", "Distance Matrix Files (*.dm)", "*.dm", 0},
    {1006, true, "Save Distance Matrix File", "Distance Matrix Files (*.dm)", "*.dm", 0},
    {1007, false, "Open Result File", "Result Files (*.res)", "*.res", 1},
    {1008, true, "Save Result File", "Result Files (*.res)", "*.res", 0},
};

Workspace loadedWorkspace() {
    Workspace ws;
    ws.leftSet = fiveFiberSet();
    ws.leftSet.labels = {0, 1, 1, -1, 0};
    ws.leftSet.classCount = 2;
    ws.leftSet.closestPointDistances.assign(25, 0.5f);
    ws.leftSet.distancesValid = 1;
    return ws;
}

// A cancelled dialog ends the command: nothing is read, written or shown.
TEST(DataFileCommands, DialogsAndCancel) {
    for (const DialogCase& c : kDialogs) {
        SCOPED_TRACE(c.id);
        Workspace ws = loadedWorkspace();
        RecordingHost host;
        ASSERT_TRUE(routeCommand(c.id, ws, host));
        ASSERT_EQ(host.dialogs.size(), 1u);
        EXPECT_EQ(host.dialogs[0].save, c.save);
        EXPECT_EQ(host.dialogs[0].title, c.title);
        ASSERT_EQ(host.dialogs[0].filters.size(), 2u);
        EXPECT_EQ(host.dialogs[0].filters[0].text, c.filterText);
        EXPECT_EQ(host.dialogs[0].filters[0].pattern, c.pattern);
        EXPECT_EQ(host.dialogs[0].filters[1].text, "All Files (*.*)");
        EXPECT_EQ(host.dialogs[0].filters[1].pattern, "*.*");
        EXPECT_TRUE(host.messages.empty());
        EXPECT_EQ(host.redraws, c.redraws);
        EXPECT_EQ(ws.leftSet.labels, (std::vector<int32_t>{0, 1, 1, -1, 0}));
        EXPECT_TRUE(ws.leftSet.embedding.empty());
        EXPECT_FALSE(ws.leftSet.combinedDistances.has_value());
    }
}

// Each open command installs its file; the result file also redraws.
TEST(DataFileCommands, OpenCommandsInstallTheirFiles) {
    Workspace ws = loadedWorkspace();
    RecordingHost host;
    host.dialogAnswers = {fixture("io_five.res"), fixture("io_five.mds"), fixture("io_five.dm")};
    ASSERT_TRUE(routeCommand(1007, ws, host));
    EXPECT_EQ(ws.leftSet.labels, (std::vector<int32_t>{0, -1, 2, 1, 0}));
    EXPECT_EQ(ws.leftSet.classCount, 3);
    EXPECT_EQ(host.redraws, 1);
    ASSERT_TRUE(routeCommand(1003, ws, host));
    ASSERT_EQ(ws.leftSet.embeddingCount(), 5);
    EXPECT_EQ(ws.leftSet.embedding[4].x, 10.0f);  // not normalised
    EXPECT_EQ(ws.leftSet.embeddingLoaded, 1);
    ASSERT_TRUE(routeCommand(1005, ws, host));
    ASSERT_TRUE(ws.leftSet.combinedDistances.has_value());
    EXPECT_EQ((*ws.leftSet.combinedDistances)[2 * 5 + 3], (0.25f + 0.125f) * 0.5f);
    EXPECT_EQ(ws.leftSet.profileDistances, std::vector<float>(25, 0.0f));
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(host.redraws, 1);
}

// A rejected file is reported, not silently ignored, and changes nothing.
TEST(DataFileCommands, RejectedFileShowsErrorAndChangesNothing) {
    const struct {
        int id;
        const char* file;
    } cases[] = {{1007, "io_five.mds"}, {1003, "io_five.res"}, {1005, "io_truncated.dm"}, {1007, "io_missing.res"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Workspace ws = loadedWorkspace();
        RecordingHost host;
        host.dialogAnswers = {fixture(c.file)};
        ASSERT_TRUE(routeCommand(c.id, ws, host));
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].caption, "Error!");
        EXPECT_NE(host.messages[0].text.find(fixture(c.file)), std::string::npos) << host.messages[0].text;
        EXPECT_EQ(ws.leftSet.labels, (std::vector<int32_t>{0, 1, 1, -1, 0}));
        EXPECT_EQ(ws.leftSet.classCount, 2);
        EXPECT_TRUE(ws.leftSet.embedding.empty());
        EXPECT_EQ(ws.leftSet.closestPointDistances, std::vector<float>(25, 0.5f));
        EXPECT_FALSE(ws.leftSet.combinedDistances.has_value());
    }
}

TEST(DataFileCommands, SaveCommandsWriteTheLeftSet) {
    TempDir dir;
    Workspace ws = loadedWorkspace();
    ws.leftSet.visible[2] = 0;
    RecordingHost host;
    host.dialogAnswers = {dir.file("fibers.b.txt"), dir.file("labels.res"), dir.file("table.dm")};
    ASSERT_TRUE(routeCommand(1002, ws, host));
    ASSERT_TRUE(routeCommand(1008, ws, host));
    ASSERT_TRUE(routeCommand(1006, ws, host));
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(host.redraws, 0);

    EXPECT_FALSE(std::filesystem::exists(dir.file("fibers.b.txt")));
    std::vector<Fiber> fibers;
    ASSERT_TRUE(readFiberExportFile(dir.file("fibers.b.hhr"), fibers).ok());
    EXPECT_EQ(fibers.size(), 4u);
    EXPECT_EQ(readText(dir.file("labels.res")), "RES\n5\n2\n0\n1\n1\n-1\n0\n");
    std::vector<float> table;
    ASSERT_TRUE(readDistanceTable(dir.file("table.dm"), 5, true, table).ok());
    EXPECT_EQ(table, std::vector<float>(25, 0.5f));
}

// Without a closest-point table there is nothing to save; the user is told
// so instead of getting a file that no reader accepts.
TEST(DataFileCommands, SaveDistanceMatrixWithoutTableWarns) {
    TempDir dir;
    Workspace ws;
    ws.leftSet = fiveFiberSet();
    RecordingHost host;
    host.dialogAnswers = {dir.file("t.dm")};
    ASSERT_TRUE(routeCommand(1006, ws, host));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, kNoDistanceMatrixMessage);
    EXPECT_EQ(host.messages[0].caption, "Warning!");
    EXPECT_TRUE(host.dialogs.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.file("t.dm")));
}

TEST(DataFileCommands, UnwritableFileShowsError) {
    TempDir dir;
    for (int id : {1002, 1006, 1008}) {
        SCOPED_TRACE(id);
        Workspace ws = loadedWorkspace();
        RecordingHost host;
        host.dialogAnswers = {dir.file("missing/folder/out.res")};
        ASSERT_TRUE(routeCommand(id, ws, host));
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].caption, "Error!");
        EXPECT_NE(host.messages[0].text.find(dir.file("missing/folder/out.")), std::string::npos);
    }
}

}  // namespace
}  // namespace vardel
