// The Profiles command (1502) with a recording host: which classes it
// profiles, what it samples, and what it refuses.
#include <gtest/gtest.h>

#include <utility>

#include "analysis/tract_profile_fixture.h"
#include "app/command_table.h"
#include "support/recording_host.h"
#include "workspace/volume_image.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

using test::profileSet;
using test::RecordingHost;
using test::straightFiber;

// Three classes of straight fibers along x from 0 to 8, each fiber keeping
// one FA throughout.
FiberSet threeClasses() {
    return profileSet({straightFiber({0, 0, 0}, 8, 4, 0.2f, 0), straightFiber({0, 1, 0}, 8, 4, 0.4f, 0),
                       straightFiber({0, 2, 0}, 8, 4, 0.6f, 1), straightFiber({0, 3, 0}, 8, 4, 0.7f, 2),
                       straightFiber({0, 4, 0}, 8, 4, 0.9f, -1)});
}

TEST(ProfileCommand, ProfilesTheSelectedClassesOrAllFromTheFibersFa) {
    Workspace ws;
    ws.leftSet = threeClasses();
    RecordingHost host;
    ASSERT_TRUE(routeCommand(1502, ws, host));
    EXPECT_TRUE(host.messages.empty());
    ASSERT_EQ(host.profiles.size(), 1u);
    const TractProfiles& all = host.profiles[0];
    EXPECT_EQ(all.scalar, "FA");
    EXPECT_EQ(all.nodes, kDefaultProfileNodes);
    ASSERT_EQ(all.profiles.size(), 3u);
    EXPECT_EQ(all.profiles[0].name, "Class 0");
    EXPECT_EQ(all.profiles[0].fibers, 2);
    EXPECT_NEAR(all.profiles[0].mean[50], 0.3, 1e-6);
    EXPECT_NEAR(all.profiles[0].sd[50], 0.1, 1e-6);

    ws.leftSet.selected[2] = 1;
    ws.leftSet.selected[3] = 1;
    ASSERT_TRUE(routeCommand(1502, ws, host));
    ASSERT_EQ(host.profiles.size(), 2u);
    ASSERT_EQ(host.profiles[1].profiles.size(), 2u);
    EXPECT_EQ(host.profiles[1].profiles[0].classId, 1);
    EXPECT_EQ(host.profiles[1].profiles[1].classId, 2);
    EXPECT_NEAR(host.profiles[1].profiles[1].mean[0], 0.7, 1e-6);
    // The command changes nothing.
    EXPECT_EQ(ws.leftSet.selected[2], 1);
    EXPECT_EQ(host.redraws, 0);
}

TEST(ProfileCommand, SamplesTheValuesOfTheOpenedImage) {
    Workspace ws;
    ws.leftSet = threeClasses();
    // A 12 x 8 x 4 image of 1 mm voxels whose brightness grows along x; its
    // values run from 0.1 to 0.65.
    ScalarImage image;
    image.sizeX = 12;
    image.sizeY = 8;
    image.sizeZ = 4;
    image.valueMin = 0.1f;
    image.valueMax = 0.65f;
    for (int z = 0; z < 4; ++z)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 12; ++x) image.voxels.push_back(static_cast<float>(x) / 11.0f);
    setVolumeFromImage(ws.volume, std::move(image));
    ws.volumeLoaded = 1;

    RecordingHost host;
    ASSERT_TRUE(routeCommand(1502, ws, host));
    ASSERT_EQ(host.profiles.size(), 1u);
    const TractProfiles& p = host.profiles[0];
    EXPECT_EQ(p.scalar, "Volume image");
    ASSERT_EQ(p.profiles.size(), 3u);
    // Node k lies at x = 8k/99, where the value is 0.1 + 0.05 x.
    for (size_t k : {0u, 33u, 99u}) EXPECT_NEAR(p.profiles[2].mean[k], 0.1 + 0.05 * (8.0 * k / 99), 1e-6) << k;

    // The raw volume fills the frame cube instead: the fibers' FA is profiled.
    ws.volume.voxelToWorld.reset();
    ASSERT_TRUE(routeCommand(1502, ws, host));
    EXPECT_EQ(host.profiles.back().scalar, "FA");
}

TEST(ProfileCommand, RefusesWithAMessageWhatItCannotProfile) {
    Workspace ws;
    RecordingHost host;
    ASSERT_TRUE(routeCommand(1502, ws, host));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].caption, "Warning!");
    EXPECT_NE(host.messages[0].text.find("no fibers"), std::string::npos);

    // Fibers read without a tensor image keep no FA.
    auto bare = straightFiber({0, 0, 0}, 8, 4, 0, -1);
    bare.fa.clear();
    ws.leftSet = profileSet({bare});
    ASSERT_TRUE(routeCommand(1502, ws, host));
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_NE(host.messages[1].text.find("keeps no FA of its own"), std::string::npos) << host.messages[1].text;
    EXPECT_TRUE(host.profiles.empty());
}

}  // namespace
}  // namespace vardel
