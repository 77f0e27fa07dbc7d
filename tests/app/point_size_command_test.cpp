#include <gtest/gtest.h>

#include "app/command_table.h"
#include "support/recording_host.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

using test::RecordingHost;

// The combo's items are "None", "Length", "FA", "Curvature" in mode order;
// without a selection (-1) or past the list the mode and the view stay.
TEST(PointSizeCommand, ComboIndexSetsTheModeAndRedrawsOnlyWhenValid) {
    struct Case {
        int index;
        int expectedMode;
        int redraws;
    };
    constexpr int kBefore = PointSizeLength;
    const Case cases[] = {
        {0, PointSizeNone, 1},        {1, PointSizeLength, 1}, {2, PointSizeFA, 1},
        {3, PointSizeCurvature, 1},   {-1, kBefore, 0},        {4, kBefore, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        Workspace ws;
        ws.pointSizeMode = kBefore;
        RecordingHost host;
        host.comboSelection[1160] = c.index;
        ASSERT_TRUE(routeCommand(1160, ws, host));
        EXPECT_EQ(ws.pointSizeMode, c.expectedMode);
        EXPECT_EQ(host.redraws, c.redraws);
        EXPECT_TRUE(host.messages.empty());
    }
}

}  // namespace
}  // namespace vardel
