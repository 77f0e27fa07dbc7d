#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <string>
#include <vector>

#include "analysis/distance_matrix.h"
#include "analysis/embedding.h"
#include "analysis/single_linkage.h"
#include "analysis/test_abstraction_fixture.h"
#include "app/command_table.h"
#include "app/commands/file_dialog_rules.h"
#include "app/commands/slider_values.h"
#include "app/open_by_extension.h"
#include "common/progress.h"
#include "io/data_files.h"
#include "io/io_test_support.h"
#include "support/recording_host.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

using test::RecordingHost;

std::string fixture(const char* name) { return std::string(VARDEL_FIXTURES) + "/" + name; }

bool allDigits(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// Three fibers with distance tables and no embedding.
Workspace withDistancesOnly() {
    Workspace ws;
    ws.leftSet = test::abstractionFixture();
    ws.leftSet.embedding.clear();
    ws.leftSet.embedding3D.clear();
    ws.leftSet.embeddingLoaded = 0;
    return ws;
}

TEST(CreateMds, EmbedsTheFibersFromTheDistanceTableAndReportsItsTime) {
    Workspace ws = withDistancesOnly();
    // A companion left from earlier: the new points get their own.
    ws.leftSet.embedding3D = std::vector<float>(9, 7.0f);
    ws.leftSet.embeddingLoaded = 1;
    RecordingHost host;
    ASSERT_TRUE(routeCommand(1230, ws, host));

    const FiberSet& set = ws.leftSet;
    ASSERT_EQ(set.embeddingCount(), 3);
    // The table's classical scaling, normalised like the abstraction's.
    FiberSet oracle = test::abstractionFixture();
    int ms = 0;
    NoProgress none;
    ASSERT_TRUE(computeEmbedding(oracle, 1, ms, none).ok());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(set.embedding[i].x, oracle.embedding[i].x) << i;
        EXPECT_EQ(set.embedding[i].y, oracle.embedding[i].y) << i;
        // The 3D companion lies over the points, as for a loaded embedding.
        EXPECT_EQ(set.embedding3D[3 * i], set.embedding[i].x);
        EXPECT_EQ(set.embedding3D[3 * i + 1], set.embedding[i].y);
        EXPECT_GE(set.embedding3D[3 * i + 2], 0.0f);
        EXPECT_LE(set.embedding3D[3 * i + 2], 1.0f);
    }
    EXPECT_EQ(set.embeddingLoaded, 1);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].caption, "MDS time");
    EXPECT_TRUE(allDigits(host.messages[0].text)) << host.messages[0].text;
    EXPECT_EQ(host.progressShown, 1);
    EXPECT_EQ(host.redraws, 1);
}

TEST(CreateMds, RefusedWithoutDistanceMatrixAndSilentOnCancel) {
    Workspace bare = withDistancesOnly();
    bare.leftSet.combinedDistances.reset();
    RecordingHost refused;
    ASSERT_TRUE(routeCommand(1230, bare, refused));
    ASSERT_EQ(refused.messages.size(), 1u);
    EXPECT_EQ(refused.messages[0].caption, "Warning!");
    EXPECT_EQ(refused.messages[0].text, kNoDistanceMatrixMessage);
    EXPECT_FALSE(hasEmbedding(bare.leftSet));

    Workspace ws = withDistancesOnly();
    RecordingHost cancelled;
    cancelled.cancelProgress = true;
    ASSERT_TRUE(routeCommand(1230, ws, cancelled));
    EXPECT_TRUE(cancelled.messages.empty());
    EXPECT_FALSE(hasEmbedding(ws.leftSet));
    EXPECT_TRUE(ws.leftSet.embedding3D.empty());
}

TEST(SaveMds, WritesTheCurrentEmbeddingOrSaysThereIsNone) {
    test::TempDir dir;
    Workspace ws;
    ws.leftSet = test::abstractionFixture();
    RecordingHost host;
    const std::string path = dir.file("out.mds");
    host.dialogAnswers.push_back(path);
    ASSERT_TRUE(routeCommand(1004, ws, host));
    ASSERT_EQ(host.dialogs.size(), 1u);
    EXPECT_TRUE(host.dialogs[0].save);
    EXPECT_EQ(host.dialogs[0].title, "Save MDS File");
    EXPECT_EQ(host.dialogs[0].filters[0].pattern, "*.mds");
    EXPECT_TRUE(host.messages.empty());
    std::vector<Point2> back;
    ASSERT_TRUE(readEmbeddingPoints(path, 3, back).ok());
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(back[i].x, ws.leftSet.embedding[i].x, 1e-6);
        EXPECT_NEAR(back[i].y, ws.leftSet.embedding[i].y, 1e-6);
    }

    // Nothing to save: told before any dialog.
    Workspace empty;
    RecordingHost none;
    none.dialogAnswers.push_back(dir.file("never.mds"));
    ASSERT_TRUE(routeCommand(1004, empty, none));
    EXPECT_TRUE(none.dialogs.empty());
    ASSERT_EQ(none.messages.size(), 1u);
    EXPECT_EQ(none.messages[0].caption, "Warning!");
    EXPECT_EQ(none.messages[0].text, kNoEmbeddingMessage);
}

// Long work refused before it starts shows its message and no progress
// display; work that runs shows one.
TEST(LongCommands, ProgressAppearsOnlyForWorkThatStarts) {
    struct Case {
        const char* name;
        int id;
        std::function<void(Workspace&)> setup;
        int messages;
        int progressShown;
    };
    const Case cases[] = {
        {"abstract without embedding", 1250, [](Workspace& ws) { ws = withDistancesOnly(); }, 1, 0},
        {"abstract without distances", 1250,
         [](Workspace& ws) {
             ws.leftSet = test::abstractionFixture();
             ws.leftSet.combinedDistances.reset();
         },
         1, 0},
        {"create MDS without distances", 1230, [](Workspace&) {}, 1, 0},
        {"single linkage without distances", 1227, [](Workspace&) {}, 1, 0},
        {"abstract lines", 1250, [](Workspace& ws) { ws.leftSet = test::abstractionFixture(); }, 1, 1},
        {"single linkage", 1227, [](Workspace& ws) { ws.leftSet = test::abstractionFixture(); }, 0, 1},
        {"distance matrix", 1201, [](Workspace& ws) { ws.leftSet = test::abstractionFixture(); }, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace ws;
        c.setup(ws);
        RecordingHost host;
        ASSERT_TRUE(routeCommand(c.id, ws, host));
        EXPECT_EQ(static_cast<int>(host.messages.size()), c.messages);
        EXPECT_EQ(host.progressShown, c.progressShown);
    }
}

// The second pane tells how many fibers the left set holds after every
// attempt to load and after an abstraction switch.
TEST(LineAmount, FollowsTheFibersShownAfterEveryLoadAttempt) {
    test::TempDir dir;
    Workspace ws;
    RecordingHost load;
    load.dialogAnswers.push_back(fixture("io_five.data"));
    ASSERT_TRUE(routeCommand(1001, ws, load));
    ASSERT_EQ(load.statusPanes[121], "Line amount: 5");

    struct Case {
        const char* name;
        int id;
        std::vector<std::string> answers;  // none: the dialog is cancelled
        const char* caption;                // of the one message, or null
    };
    const Case cases[] = {
        {"DTI cancelled", 1001, {}, nullptr},
        {"DTI refused", 1001, {fixture("truncated.data")}, "Error!"},
        {"configuration cancelled", 1011, {}, nullptr},
        {"configuration refused", 1011, {dir.write("bad.conf", "nothing here\n")}, "Error!"},
        {"result loaded", 1007, {fixture("io_five.res")}, nullptr},
        {"result cancelled", 1007, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHost host;
        for (const std::string& a : c.answers) host.dialogAnswers.push_back(a);
        ASSERT_TRUE(routeCommand(c.id, ws, host));
        EXPECT_EQ(host.statusPanes[121], "Line amount: 5");
        EXPECT_EQ(ws.leftSet.fiberCount(), 5);
        if (c.caption) {
            ASSERT_EQ(host.messages.size(), 1u);
            EXPECT_EQ(host.messages[0].caption, c.caption);
        } else {
            EXPECT_TRUE(host.messages.empty());
        }
    }

    Workspace abstracted;
    abstracted.leftSet = test::abstractionFixture();
    RecordingHost host;
    ASSERT_TRUE(routeCommand(1250, abstracted, host));
    EXPECT_EQ(host.statusPanes[121], "Line amount: 2");
    ASSERT_TRUE(routeCommand(1251, abstracted, host));
    EXPECT_EQ(host.statusPanes[121], "Line amount: 3");
    ASSERT_TRUE(routeCommand(1251, abstracted, host));
    EXPECT_EQ(host.statusPanes[121], "Line amount: 2");
}

// A command issued by a control redraws once it has finished when it showed
// any dialog, so the view never keeps the picture from before a load.
TEST(IssueCommand, RedrawsAfterEveryCommandThatShowedADialog) {
    struct Case {
        const char* name;
        int id;
        std::vector<std::string> answers;
        int redraws;
    };
    const Case cases[] = {
        {"open DTI", 1001, {fixture("io_five.data")}, 1},
        {"open DTI cancelled", 1001, {}, 1},
        {"open result (redraws anyway), once", 1007, {}, 1},
        {"create MDS refused", 1230, {}, 1},
        {"lock: no dialog, no redraw", 1101, {}, 0},
        {"alpha slider: nothing", 1203, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace ws;
        RecordingHost host;
        for (const std::string& a : c.answers) host.dialogAnswers.push_back(a);
        ASSERT_TRUE(issueCommand(c.id, ws, host));
        EXPECT_EQ(host.redraws, c.redraws);
    }
    // The same commands through the plain routing keep their table's column.
    Workspace ws;
    RecordingHost plain;
    ASSERT_TRUE(routeCommand(1001, ws, plain));
    EXPECT_EQ(plain.redraws, 0);
    EXPECT_FALSE(issueCommand(9999, ws, plain));
}

// Quick-access Open and the command line: one table from extension to the
// command that opens the kind, so each file gets its own command's checks.
TEST(OpenByExtension, EveryKindGoesToItsOpenCommand) {
    const struct {
        const char* path;
        int command;
    } kinds[] = {
        {"/x/fibers.DATA", 1001}, {"study.conf", 1011}, {"labels.Res", 1007}, {"points.mds", 1003},
        {"table.dm", 1005},       {"notes.txt", 0},     {"data", 0},
    };
    for (const auto& k : kinds) EXPECT_EQ(openCommandFor(k.path), k.command) << k.path;

    // The dialog offers every kind the table knows, each in a filter of its
    // own and all at once in the first ("All supported files").
    Workspace ws;
    RecordingHost host;
    host.dialogAnswers = {fixture("io_five.data")};
    ASSERT_TRUE(routeCommand(57601, ws, host));
    ASSERT_EQ(host.dialogs.size(), 1u);
    EXPECT_EQ(host.dialogs[0].title, "Open");
    const std::vector<FileFilter> shown = withAllSupportedFilter(host.dialogs[0].filters);
    for (const std::string& ext : openableExtensions()) {
        EXPECT_NE(shown[0].pattern.find("*" + ext), std::string::npos) << ext;
        EXPECT_TRUE(std::any_of(shown.begin() + 1, shown.end(),
                                [&ext](const FileFilter& f) { return f.pattern.find("*" + ext) != std::string::npos; }))
            << ext;
    }
    EXPECT_EQ(ws.leftSet.fiberCount(), 5);

    // In order, a fiber file and its result give a classified set.
    for (const char* name : {"io_five.res", "io_five.dm", "io_five.mds"}) {
        RecordingHost next;
        next.dialogAnswers = {fixture(name)};
        ASSERT_TRUE(routeCommand(57601, ws, next));
        EXPECT_TRUE(next.messages.empty()) << name;
    }
    EXPECT_EQ(ws.leftSet.classCount, 3);
    EXPECT_EQ(ws.leftSet.labels[0], 0);
    EXPECT_TRUE(hasDistanceMatrix(ws.leftSet));
    EXPECT_EQ(ws.leftSet.embeddingCount(), 5);

    // A refused file is reported by its own command; an unknown kind here.
    const std::vector<float> table = ws.leftSet.closestPointDistances;
    RecordingHost wrong;
    wrong.dialogAnswers = {fixture("io_truncated.dm")};
    ASSERT_TRUE(routeCommand(57601, ws, wrong));
    ASSERT_EQ(wrong.messages.size(), 1u);
    EXPECT_EQ(wrong.messages[0].caption, "Error!");
    EXPECT_NE(wrong.messages[0].text.find("io_truncated.dm"), std::string::npos);
    EXPECT_EQ(ws.leftSet.closestPointDistances, table);
    RecordingHost unknown;
    unknown.dialogAnswers = {"/x/notes.txt"};
    ASSERT_TRUE(routeCommand(57601, ws, unknown));
    ASSERT_EQ(unknown.messages.size(), 1u);
    EXPECT_EQ(unknown.messages[0].text, "No command opens the file /x/notes.txt");
}

TEST(SliderValues, EachSliderSpeaksInItsCommandsUnits) {
    Workspace ws;
    ws.leftSet = test::abstractionFixture();
    RecordingHost host;
    host.sliders[1203] = {7, 0, 20};
    host.sliders[1204] = {20, 0, 20};
    host.sliders[1213] = {10, 0, 50};
    host.sliders[1222] = {2, 0, 200};
    host.sliders[1124] = {100, 0, 200};
    host.sliders[1151] = {37, 0, 255};
    host.comboSelection[1211] = 0;
    const struct {
        int id;
        const char* text;
    } cases[] = {
        {1203, "Alpha: 0.35"}, {1204, "Beta: 1.00"},
        {1222, "Level 2"},  // no hierarchy yet: no class count to tell
        {1124, "X: 100"},      {1151, "XZ plane: 37"},
    };
    for (const auto& c : cases) {
        const auto text = sliderValueText(c.id, ws, host);
        ASSERT_TRUE(text.has_value()) << c.id;
        EXPECT_EQ(*text, c.text) << c.id;
    }
    EXPECT_FALSE(sliderValueText(1201, ws, host).has_value());

    // With the hierarchy, the level tells how many classes it gives, as
    // applying it does.
    NoProgress none;
    ASSERT_TRUE(buildSingleLinkage(ws.leftSet, none).ok());
    for (const auto& [level, text] : std::vector<std::pair<int, std::string>>{
             {0, "Level 0: 1 class"}, {2, "Level 2: 3 classes"}, {3, "Level 3"}}) {
        host.sliders[1222] = {level, 0, 200};
        EXPECT_EQ(*sliderValueText(1222, ws, host), text);
        FiberSet applied = ws.leftSet;
        applyLinkageLevel(applied, level);
        if (level < 3) {
            EXPECT_EQ(applied.classCount, level + 1);
        }
    }
    // The clustering parameter reads as the description its command writes.
    for (int method : {0, 1}) {
        host.comboSelection[1211] = method;
        ASSERT_TRUE(routeCommand(1213, ws, host));
        EXPECT_EQ(*sliderValueText(1213, ws, host), host.editTexts[1215]) << method;
    }
    EXPECT_EQ(host.editTexts[1215], "Mean-Shift: r=0.013333");
}

}  // namespace
}  // namespace vardel
