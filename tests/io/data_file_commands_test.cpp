#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "analysis/distance_matrix.h"
#include "app/command_table.h"
#include "io/data_files.h"
#include "io/text_reader.h"
#include "io/tractogram_fiber_files.h"
#include "io/tractogram_files.h"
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
    const char* secondFilter = nullptr;  // between the first and "All Files"
};
constexpr DialogCase kDialogs[] = {
    {1002, true, "Save DTI File", "DTI Files (*.hhr)", "*.hhr", 0, "Tractography Files (*.trk *.tck *.trx)"},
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
        const auto& filters = host.dialogs[0].filters;
        ASSERT_EQ(filters.size(), c.secondFilter ? 3u : 2u);
        EXPECT_EQ(filters[0].text, c.filterText);
        EXPECT_EQ(filters[0].pattern, c.pattern);
        if (c.secondFilter) {
            EXPECT_EQ(filters[1].text, c.secondFilter);
        }
        EXPECT_EQ(filters.back().text, "All Files (*.*)");
        EXPECT_EQ(filters.back().pattern, "*.*");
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

// "Save DTI" under a tractography name writes the shown fibers in that
// format, with the rows of their file's arrays; what the format cannot
// hold is named in a warning.
TEST(DataFileCommands, SaveDtiWritesTractographyFormats) {
    TempDir dir;
    Workspace ws = loadedWorkspace();
    ws.leftSet.visible[2] = 0;
    for (const char* name : {"out.trk", "out.TCK", "out.trx"}) {
        SCOPED_TRACE(name);
        RecordingHost host;
        host.dialogAnswers = {dir.file(name)};
        ASSERT_TRUE(routeCommand(1002, ws, host));
        EXPECT_TRUE(host.messages.empty()) << host.messages[0].text;
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.hhr")));
        Tractogram t;
        ASSERT_TRUE(readTractogramFile(dir.file(name), t).ok());
        ASSERT_EQ(t.streamlineCount(), 4u);
        const Fiber& last = ws.leftSet.fibers[4];
        ASSERT_EQ(t.pointsOf(3), last.points.size());
        const float* p = &t.positions[3 * t.offsets[3]];
        EXPECT_NEAR(p[0], last.points[0].x, 1e-5);
        EXPECT_NEAR(p[1], last.points[0].y, 1e-5);
        EXPECT_NEAR(p[2], last.points[0].z, 1e-5);
    }

    // Fibers read from a file carry its per-point array; a .tck cannot.
    Tractogram source;
    ASSERT_TRUE(readTractogramFile(dir.file("out.trx"), source).ok());
    source.pointData.push_back({"fa", ScalarType::Float32, 1, {}});
    for (size_t k = 0; k < source.pointCount(); ++k) {
        const float v = static_cast<float>(k);
        const auto* b = reinterpret_cast<const uint8_t*>(&v);
        source.pointData.back().bytes.insert(source.pointData.back().bytes.end(), b, b + 4);
    }
    const std::string withFa = dir.file("fa.trx");
    ASSERT_TRUE(writeTractogramFile(withFa, source).ok());
    Workspace loaded;
    std::vector<std::string> warnings;
    ASSERT_TRUE(loadTractogramFile(loaded.leftSet, withFa, std::nullopt, warnings).ok());
    loaded.leftSet.visible[0] = 0;
    RecordingHost host;
    host.dialogAnswers = {dir.file("fa.trk"), dir.file("fa.tck")};
    ASSERT_TRUE(routeCommand(1002, loaded, host));
    Tractogram back;
    ASSERT_TRUE(readTractogramFile(dir.file("fa.trk"), back).ok());
    ASSERT_EQ(back.pointData.size(), 1u);
    const size_t firstKept = source.pointsOf(0);
    EXPECT_EQ(back.pointData[0].value(0, 0), static_cast<float>(firstKept));
    EXPECT_EQ(back.pointData[0].rows(), source.pointCount() - firstKept);
    EXPECT_TRUE(host.messages.empty());
    ASSERT_TRUE(routeCommand(1002, loaded, host));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].caption, "Warning!");
    EXPECT_EQ(host.messages[0].text,
              quotedPath(dir.file("fa.tck")) + " holds no per-point arrays (fa); they were not written.");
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
