/*
 * Drives the abstraction and principal-curve commands through routeCommand. Each test runs on a
 * workspace whose left set comes from the abstraction fixture, and a RecordingHost captures
 * messages, redraws and cancellation. Command 1250 abstracts the set and reports a time in digits.
 * Command 1251 toggles between the abstract and the full fibers, and updateCommand reports the
 * toggle's label text and check state. Commands 1223 and 1224 fill and then reset the per-class
 * curves.
 */
#include <gtest/gtest.h>

#include <string>

#include "analysis/distance_matrix.h"
#include "analysis/embedding.h"
#include "app/command_table.h"
#include "support/recording_host.h"
#include "test_abstraction_fixture.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

// True only for a non-empty string made up entirely of decimal digits, so an empty time text fails
// the check.
bool allDigits(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

TEST(AbstractionCommands, AbstractShowsTheEmbeddingTimeAndTheSwitchToggles) {
    Workspace ws;
    ws.leftSet = test::abstractionFixture();
    test::RecordingHost host;

    // Fibers 0 and 1 share one neighbourhood in the fixture, so abstraction leaves two fibers out
    // of three.
    ASSERT_TRUE(routeCommand(1250, ws, host));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].caption, "MDS time");
    EXPECT_TRUE(allDigits(host.messages[0].text)) << host.messages[0].text;
    EXPECT_EQ(host.redraws, 1);
    EXPECT_EQ(ws.leftSet.fiberCount(), 2);
    // While the abstract set is shown, the toggle reads Switch On and is checked.
    auto label = updateCommand(1251, ws);
    ASSERT_TRUE(label && label->text);
    EXPECT_EQ(*label->text, "Switch On");
    EXPECT_TRUE(label->checked);

    // Toggling back restores all three fibers and clears abstractShown, and the label flips to an
    // unchecked Switch Off.
    ASSERT_TRUE(routeCommand(1251, ws, host));
    EXPECT_EQ(ws.leftSet.fiberCount(), 3);
    EXPECT_EQ(ws.leftSet.abstractShown, 0);
    label = updateCommand(1251, ws);
    EXPECT_EQ(*label->text, "Switch Off");
    EXPECT_FALSE(label->checked);

    ASSERT_TRUE(routeCommand(1251, ws, host));
    EXPECT_EQ(ws.leftSet.fiberCount(), 2);
    EXPECT_EQ(ws.leftSet.abstractShown, 1);
    // Three redraws so far: one for the abstraction and one for each toggle.
    EXPECT_EQ(host.redraws, 3);

    // Abstracted once: a second press shows nothing and changes nothing.
    ASSERT_TRUE(routeCommand(1250, ws, host));
    EXPECT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(ws.leftSet.fiberCount(), 2);
}

// Each case spoils a fresh fixture before 1250 runs. A missing distance matrix or a missing
// embedding gives a warning with its own message, and a cancelled progress gives none. In every
// case the three fibers stay, abstractionAvailable stays 0 and the toggle reads Switch Off.
TEST(AbstractionCommands, RefusalsAreShownAndCancelIsSilent) {
    struct Case {
        const char* name;
        void (*spoil)(Workspace&, test::RecordingHost&);
        const char* message;  // null: no message at all
    };
    const Case cases[] = {
        {"no distance matrix", [](Workspace& ws, test::RecordingHost&) { ws.leftSet.combinedDistances.reset(); },
         kNoDistanceMatrixMessage},
        {"no embedding", [](Workspace& ws, test::RecordingHost&) { ws.leftSet.embedding.clear(); },
         kNoEmbeddingMessage},
        {"cancelled", [](Workspace&, test::RecordingHost& host) { host.cancelProgress = true; }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace ws;
        ws.leftSet = test::abstractionFixture();
        test::RecordingHost host;
        c.spoil(ws, host);
        ASSERT_TRUE(routeCommand(1250, ws, host));
        if (c.message) {
            ASSERT_EQ(host.messages.size(), 1u);
            EXPECT_EQ(host.messages[0].caption, "Warning!");
            EXPECT_EQ(host.messages[0].text, c.message);
        } else {
            EXPECT_TRUE(host.messages.empty());
        }
        EXPECT_EQ(ws.leftSet.fiberCount(), 3);
        EXPECT_EQ(ws.leftSet.abstractionAvailable, 0);
        const auto label = updateCommand(1251, ws);
        EXPECT_EQ(*label->text, "Switch Off");
    }
}

TEST(AbstractionCommands, PrincipalCurveCommandsWorkOnTheLeftSet) {
    Workspace ws;
    ws.leftSet = test::abstractionFixture();
    ws.leftSet.labels = {0, 0, 1};
    ws.leftSet.classCount = 2;
    ws.leftSet.selected = {0, 1, 0};
    test::RecordingHost host;

    // After 1223 only fiber 2 is visible. The first curve has five points, as many as each fiber
    // of class 0 has.
    ASSERT_TRUE(routeCommand(1223, ws, host));
    ASSERT_GE(ws.leftSet.classCurves.size(), 1u);
    EXPECT_EQ(ws.leftSet.classCurves[0].pointCount, 5);
    EXPECT_EQ(ws.leftSet.visible, (std::vector<uint8_t>{0, 0, 1}));

    // 1224 leaves three curve entries with an empty first one, redraws a second time and shows no
    // message.
    ASSERT_TRUE(routeCommand(1224, ws, host));
    ASSERT_EQ(ws.leftSet.classCurves.size(), 3u);
    EXPECT_EQ(ws.leftSet.classCurves[0].pointCount, 0);
    EXPECT_EQ(host.redraws, 2);
    EXPECT_TRUE(host.messages.empty());
}

}  // namespace
}  // namespace vardel
