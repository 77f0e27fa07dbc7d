#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "app/commands/class_list_commands.h"
#include "app/commands/fiber_files_commands.h"
#include "app/commands/undo_commands.h"
#include "app/open_by_extension.h"
#include "io/io_test_support.h"
#include "io/tractogram_fiber_files.h"
#include "io/tractogram_files.h"
#include "selection/class_names.h"
#include "selection/unsaved_work.h"
#include "support/recording_host.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

using test::RecordingHost;
using test::TempDir;

using Bundles = test::BundleFiles;

std::vector<std::string> namesOf(const FiberSet& set) {
    std::vector<std::string> out;
    for (int id = 0; id < set.classCount; ++id) out.push_back(className(set, id));
    return out;
}

// "Open" with several files chosen: one set, a class per file named after
// it, read rather than made (nothing unsaved), its files remembered in
// order (a crash's work goes back on them). The command line groups its
// fiber files the same way.
TEST(FiberFilesCommands, OpenSeveralFilesMakesNamedClasses) {
    const Bundles b;
    const std::vector<std::string> expected{"AF_L", "CST_R", "UF"};
    {
        Workspace ws;
        RecordingHost host;
        host.fileListAnswers.push_back({b.af, b.cst, b.uf});
        ASSERT_TRUE(routeCommand(1001, ws, host));
        EXPECT_EQ(ws.leftSet.fiberCount(), 5);
        EXPECT_EQ(ws.leftSet.labels, (std::vector<int32_t>{0, 0, 1, 2, 2}));
        EXPECT_EQ(namesOf(ws.leftSet), expected);
        EXPECT_FALSE(hasUnsavedWork(ws));
        EXPECT_EQ(ws.leftSourcePath, std::filesystem::canonical(b.af).string());
        EXPECT_EQ(ws.leftFurtherSources, (std::vector<SourceFile>{sourceFileOf(b.cst), sourceFileOf(b.uf)}));
        EXPECT_GT(ws.leftFurtherSources[1].size, 0u);
        EXPECT_EQ(host.statusPanes[121], "Line amount: 5");
        ASSERT_EQ(host.dialogs.size(), 2u);  // the files, then the optional tensor image
    }
    {
        Workspace ws;
        RecordingHost host;
        EXPECT_TRUE(openFilesByCommand({b.af, b.cst, b.uf}, ws, host).empty());
        EXPECT_EQ(namesOf(ws.leftSet), expected);
        EXPECT_EQ(openFilesByCommand({b.dir.file("x.unknown")}, ws, host),
                  std::vector<std::string>{b.dir.file("x.unknown")});
    }
    {
        // One file keeps its old meaning: fibers without classes.
        Workspace ws;
        RecordingHost host;
        host.fileListAnswers.push_back({b.af});
        ASSERT_TRUE(routeCommand(1001, ws, host));
        EXPECT_EQ(ws.leftSet.classCount, 0);
        EXPECT_FALSE(ws.leftSourcePath.empty());
        EXPECT_TRUE(ws.leftFurtherSources.empty());
    }
}

// "Append" adds files to the loaded set as classes; a set without classes
// first becomes the class of its own file. The new fiber list is unsaved
// work and starts a new undo history.
TEST(FiberFilesCommands, AppendAddsClassesToTheLoadedSet) {
    const Bundles b;
    Workspace ws;
    RecordingHost host;
    host.fileListAnswers.push_back({b.af});
    ASSERT_TRUE(routeCommand(1001, ws, host));
    host.fileListAnswers.push_back({b.cst, b.uf});
    ASSERT_TRUE(routeCommand(kAppendFibersCommand, ws, host));
    EXPECT_EQ(ws.leftSet.labels, (std::vector<int32_t>{0, 0, 1, 2, 2}));
    EXPECT_EQ(namesOf(ws.leftSet), (std::vector<std::string>{"AF_L", "CST_R", "UF"}));
    EXPECT_TRUE(hasUnsavedWork(ws));
    EXPECT_TRUE(host.questions.empty());
    EXPECT_EQ(ws.undoHistory.undoCount(), 0u);
    EXPECT_EQ(ws.leftSourcePath, std::filesystem::canonical(b.af).string());
    EXPECT_EQ(ws.leftFurtherSources, (std::vector<SourceFile>{sourceFileOf(b.cst), sourceFileOf(b.uf)}));

    // Opening (not appending) now asks about the appended classes; Cancel
    // keeps them.
    host.fileListAnswers.push_back({b.af});
    ASSERT_TRUE(routeCommand(1001, ws, host));
    EXPECT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(ws.leftSet.fiberCount(), 5);
    host.fileListAnswers.clear();  // the dialog never came

    // Discard replaces them, asking once.
    host.saveAnswers.push_back(SaveChoice::Discard);
    host.fileListAnswers.push_back({b.uf, b.cst});
    ASSERT_TRUE(routeCommand(1001, ws, host));
    EXPECT_EQ(host.questions.size(), 2u);
    EXPECT_EQ(namesOf(ws.leftSet), (std::vector<std::string>{"UF", "CST_R"}));
    host.fileListAnswers.push_back({b.af, b.cst, b.uf});
    ASSERT_TRUE(routeCommand(kAppendFibersCommand, ws, host));

    // A file that cannot be read appends nothing.
    host.fileListAnswers.push_back({b.dir.file("missing.trk")});
    ASSERT_TRUE(routeCommand(kAppendFibersCommand, ws, host));
    EXPECT_EQ(ws.leftSet.fiberCount(), 8);
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages.back().caption, "Error!");
}

// Renaming is one undo step and counts as unsaved work.
TEST(FiberFilesCommands, RenameIsOneUndoStep) {
    const Bundles b;
    Workspace ws;
    RecordingHost host;
    host.fileListAnswers.push_back({b.af, b.cst});
    ASSERT_TRUE(routeCommand(1001, ws, host));
    renameClassFromList(ws, host, 1, "Corticospinal R");
    EXPECT_EQ(className(ws.leftSet, 1), "Corticospinal R");
    EXPECT_TRUE(hasUnsavedWork(ws));
    EXPECT_EQ(ws.undoHistory.undoCount(), 1u);
    ASSERT_TRUE(routeCommand(kUndoCommand, ws, host));
    EXPECT_EQ(className(ws.leftSet, 1), "CST_R");
    EXPECT_FALSE(hasUnsavedWork(ws));
    ASSERT_TRUE(routeCommand(kRedoCommand, ws, host));
    EXPECT_EQ(className(ws.leftSet, 1), "Corticospinal R");
}

// "Export Classes": a file per class in the chosen folder and format,
// named after the class; without classes the user is told before any
// dialog.
TEST(FiberFilesCommands, ExportClassesWritesAFilePerClass) {
    const Bundles b;
    Workspace ws;
    RecordingHost host;
    host.fileListAnswers.push_back({b.af, b.cst, b.uf});
    ASSERT_TRUE(routeCommand(1001, ws, host));
    const TempDir out;
    host.dialogAnswers.push_back(out.file(""));
    host.filterAnswers.push_back(1);  // .tck
    ASSERT_TRUE(routeCommand(kExportClassesCommand, ws, host));
    for (const auto& [name, count] : {std::pair{"AF_L.tck", 2u}, {"CST_R.tck", 1u}, {"UF.tck", 2u}}) {
        Tractogram t;
        ASSERT_TRUE(readTractogramFile(out.file(name), t).ok()) << name;
        EXPECT_EQ(t.streamlineCount(), count) << name;
    }
    EXPECT_EQ(host.statusPanes[120], "Exported 3 classes to " + out.file(""));

    Workspace none;
    none.leftSet = test::fiveFiberSet();
    const size_t dialogs = host.dialogs.size();
    ASSERT_TRUE(routeCommand(kExportClassesCommand, none, host));
    EXPECT_EQ(host.dialogs.size(), dialogs);
    EXPECT_EQ(host.messages.back().text, kNoClassesToExportMessage);
}

}  // namespace
}  // namespace vardel
