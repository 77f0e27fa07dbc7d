#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/command_table.h"
#include "app/open_by_extension.h"
#include "support/recording_host.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

using test::RecordingHost;

constexpr const char* kSample = "1 0 0\n0.7 0.2 0.1\n1 0 0 0 1 0 0 0 1\n0.6\n";

// Two fibers of two and three samples.
std::string twoFibers() {
    std::string s = "2\n2\n";
    s += kSample;
    s += kSample;
    s += "3\n";
    for (int i = 0; i < 3; ++i) s += kSample;
    return s;
}

class OpenDtiCommand : public ::testing::Test {
protected:
    std::filesystem::path dir;

    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("vardel_open_dti_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string write(const std::string& name, const std::string& text) {
        const auto path = dir / name;
        std::ofstream(path) << text;
        return path.string();
    }
};

TEST_F(OpenDtiCommand, CancelledDialogReportsZeroAndLeavesTheSet) {
    Workspace ws;
    RecordingHost host;
    ASSERT_TRUE(routeCommand(1001, ws, host));
    ASSERT_EQ(host.dialogs.size(), 1u);
    EXPECT_FALSE(host.dialogs[0].save);
    EXPECT_EQ(host.dialogs[0].title, "Open DTI File");
    ASSERT_EQ(host.dialogs[0].filters.size(), 2u);
    EXPECT_EQ(host.dialogs[0].filters[0].text, "DTI Files (*.data)");
    EXPECT_EQ(host.dialogs[0].filters[0].pattern, "*.data");
    EXPECT_EQ(host.dialogs[0].filters[1].text, "All Files (*.*)");
    EXPECT_EQ(host.dialogs[0].filters[1].pattern, "*.*");
    EXPECT_EQ(host.statusPanes[121], "Line amount: 0");
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(host.redraws, 0);
    EXPECT_EQ(ws.leftSet.fiberCount(), 0);
}

TEST_F(OpenDtiCommand, GoodFileFillsTheLeftSetOnly) {
    Workspace ws;
    RecordingHost host;
    host.dialogAnswers.push_back(write("two.data", twoFibers()));
    ASSERT_TRUE(routeCommand(1001, ws, host));
    EXPECT_EQ(host.statusPanes[121], "Line amount: 2");
    EXPECT_EQ(ws.leftSet.fiberCount(), 2);
    EXPECT_EQ(ws.rightSet.fiberCount(), 0);
    EXPECT_EQ(host.illuminationInits, 1);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(host.redraws, 0);
}

TEST_F(OpenDtiCommand, RejectedFileShowsWhyAndKeepsTheOldFibers) {
    Workspace ws;
    RecordingHost host;
    host.dialogAnswers.push_back(write("two.data", twoFibers()));
    routeCommand(1001, ws, host);
    ASSERT_EQ(ws.leftSet.fiberCount(), 2);
    const auto pointsBefore = ws.leftSet.vertexArray;

    const struct {
        const char* name;
        std::string text;
    } bad[] = {
        {"truncated", "2\n2\n" + std::string(kSample)},
        {"not a number", "abc\n"},
        {"negative count", "-3\n"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        RecordingHost again;
        again.dialogAnswers.push_back(write(std::string(b.name) + ".data", b.text));
        routeCommand(1001, ws, again);
        // The pane tells what is shown: the fibers kept.
        EXPECT_EQ(again.statusPanes[121], "Line amount: 2");
        ASSERT_EQ(again.messages.size(), 1u);
        EXPECT_EQ(again.messages[0].caption, "Error!");
        EXPECT_FALSE(again.messages[0].text.empty());
        EXPECT_EQ(ws.leftSet.fiberCount(), 2);
        EXPECT_EQ(ws.leftSet.vertexArray, pointsBefore);
        EXPECT_EQ(again.redraws, 0);
    }
}

TEST_F(OpenDtiCommand, EmptyFileLoadsNoFibers) {
    Workspace ws;
    RecordingHost host;
    host.dialogAnswers.push_back(write("two.data", twoFibers()));
    routeCommand(1001, ws, host);
    RecordingHost again;
    again.dialogAnswers.push_back(write("empty.data", "0\n"));
    routeCommand(1001, ws, again);
    EXPECT_EQ(again.statusPanes[121], "Line amount: 0");
    EXPECT_TRUE(again.messages.empty());
    EXPECT_EQ(ws.leftSet.fiberCount(), 0);
}

// A file named on the command line goes through its open command as if
// chosen in that command's dialog.
TEST_F(OpenDtiCommand, CommandLineFileOpensThroughItsCommand) {
    EXPECT_EQ(openCommandFor("/x/fibers.DATA"), 1001);
    EXPECT_EQ(openCommandFor("study.conf"), 1011);
    EXPECT_EQ(openCommandFor("fibers.res"), 1007);
    EXPECT_EQ(openCommandFor("data"), 0);

    Workspace ws;
    RecordingHost host;
    ASSERT_TRUE(openFileByCommand(write("two.data", twoFibers()), ws, host));
    EXPECT_TRUE(host.dialogs.empty());
    EXPECT_EQ(host.statusPanes[121], "Line amount: 2");
    EXPECT_EQ(ws.leftSet.fiberCount(), 2);
    EXPECT_EQ(host.illuminationInits, 1);

    RecordingHost other;
    EXPECT_FALSE(openFileByCommand(write("a.txt", twoFibers()), ws, other));
    EXPECT_TRUE(other.statusPanes.empty());
}

}  // namespace
}  // namespace vardel
