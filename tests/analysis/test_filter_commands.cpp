#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <string>
#include <vector>

#include "analysis/fa_statistics.h"
#include "app/command_table.h"
#include "app/open_by_extension.h"
#include "io/io_test_support.h"
#include "io/volume_test_support.h"
#include "support/recording_host.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

using test::RecordingHost;
using test::TempDir;

constexpr size_t kPlane = static_cast<size_t>(kVolumeSizeX) * kVolumeSizeY;

using Pending = std::array<uint8_t, 3>;

TEST(OpenVolumeCommand, DialogAndCancel) {
    Workspace ws;
    RecordingHost host;
    ASSERT_TRUE(routeCommand(1021, ws, host));
    ASSERT_EQ(host.dialogs.size(), 1u);
    EXPECT_FALSE(host.dialogs[0].save);
    EXPECT_EQ(host.dialogs[0].title, "Open Volume File");
    ASSERT_EQ(host.dialogs[0].filters.size(), 2u);
    EXPECT_EQ(host.dialogs[0].filters[0].text, "Volume Files (*.dat)");
    EXPECT_EQ(host.dialogs[0].filters[0].pattern, "*.dat");
    EXPECT_EQ(host.dialogs[0].filters[1].text, "All Files (*.*)");
    EXPECT_EQ(host.dialogs[0].filters[1].pattern, "*.*");
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(ws.volumeLoaded, 0);
    EXPECT_TRUE(ws.volume.voxels.empty());
    EXPECT_EQ(ws.sliceUploadPending, (Pending{0, 0, 0}));
    EXPECT_EQ(host.redraws, 0);
}

// A volume loads and asks for all three planes; a later file that cannot be
// used says so and keeps the one loaded; a short one warns.
TEST(OpenVolumeCommand, LoadsRefusesAndWarns) {
    TempDir dir;
    const std::string full = dir.file("full.dat");
    const std::string shortFile = dir.file("short.dat");
    const std::string tiny = dir.file("tiny.dat");
    ASSERT_TRUE(test::writeTestVolume(full, kVolumeVoxelCount));
    ASSERT_TRUE(test::writeTestVolume(shortFile, 2 * kPlane));
    ASSERT_TRUE(test::writeTestVolume(tiny, 10));

    Workspace ws;
    RecordingHost host;
    host.dialogAnswers = {full, dir.file("missing.dat"), tiny, shortFile};
    ASSERT_TRUE(routeCommand(1021, ws, host));
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(ws.volumeLoaded, 1);
    EXPECT_EQ(ws.sliceUploadPending, (Pending{1, 1, 1}));
    EXPECT_EQ(host.redraws, 1);
    const std::vector<float> loaded = ws.volume.voxels;

    ws.sliceUploadPending = {0, 0, 0};
    for (const std::string& bad : {dir.file("missing.dat"), tiny}) {
        SCOPED_TRACE(bad);
        host.messages.clear();
        ASSERT_TRUE(routeCommand(1021, ws, host));
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].caption, "Error!");
        EXPECT_NE(host.messages[0].text.find(bad), std::string::npos);
        EXPECT_EQ(ws.volumeLoaded, 1);
        EXPECT_TRUE(ws.volume.voxels == loaded);
        EXPECT_EQ(ws.sliceUploadPending, (Pending{0, 0, 0}));
    }

    host.messages.clear();
    ASSERT_TRUE(routeCommand(1021, ws, host));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].caption, "Warning!");
    EXPECT_NE(host.messages[0].text.find(shortFile), std::string::npos);
    EXPECT_NE(host.messages[0].text.find(std::to_string(2 * kPlane)), std::string::npos);
    EXPECT_EQ(ws.volume.voxels[2 * kPlane], 0.0f);
    EXPECT_EQ(ws.sliceUploadPending, (Pending{1, 1, 1}));
}

// Before any volume the sliders change nothing but still redraw; once one
// is loaded a changed position is stored and only that plane rebuilt.
TEST(SliceSliderCommands, StoreChangedPositionsOnlyWithAVolume) {
    const struct {
        int id;
        int Workspace::*position;
        int plane;
    } kSliders[] = {{1150, &Workspace::slicePositionYZ, SliceYZ},
                    {1151, &Workspace::slicePositionXZ, SliceXZ},
                    {1152, &Workspace::slicePositionXY, SliceXY}};
    for (const auto& s : kSliders) {
        SCOPED_TRACE(s.id);
        Workspace ws;
        RecordingHost host;
        host.sliders[s.id] = {200, 0, 255};
        ASSERT_TRUE(routeCommand(s.id, ws, host));
        EXPECT_EQ(ws.*s.position, 0);
        EXPECT_EQ(ws.sliceUploadPending, (Pending{0, 0, 0}));
        EXPECT_EQ(host.redraws, 1);

        ws.volumeLoaded = 1;
        ASSERT_TRUE(routeCommand(s.id, ws, host));
        EXPECT_EQ(ws.*s.position, 200);
        Pending expected{0, 0, 0};
        expected[s.plane] = 1;
        EXPECT_EQ(ws.sliceUploadPending, expected);

        ws.sliceUploadPending = {0, 0, 0};
        ASSERT_TRUE(routeCommand(s.id, ws, host));  // same position again
        EXPECT_EQ(ws.sliceUploadPending, (Pending{0, 0, 0}));
        EXPECT_EQ(host.redraws, 3);
    }
}

TEST(OpenByExtension, VolumeFilesOpenThroughTheirCommand) {
    TempDir dir;
    const std::string path = dir.file("brain.DAT");
    ASSERT_TRUE(test::writeTestVolume(path, kVolumeVoxelCount));
    EXPECT_EQ(openCommandFor(path), 1021);
    EXPECT_EQ(openCommandFor("fibers.data"), 1001);
    Workspace ws;
    RecordingHost host;
    ASSERT_TRUE(openFileByCommand(path, ws, host));
    EXPECT_EQ(ws.volumeLoaded, 1);
    EXPECT_TRUE(host.dialogs.empty());
}

TEST(FilterFiberCommand, SlidersPlaceThePlanesWithOrWithoutAVolume) {
    Workspace ws;
    ws.leftSet.fibers.resize(3);
    ws.leftSet.fibers[0].setPoints({{-1, -1, -1}, {1, 1, 1}});
    ws.leftSet.fibers[1].setPoints({{0.5f, -0.5f, 0.5f}});
    ws.leftSet.resetFiberFlags();
    ws.leftSet.computeNormalisation();
    ws.leftSet.visible = {0, 0, 0};
    RecordingHost host;  // sliders at 0: planes at -0.5
    ASSERT_TRUE(routeCommand(1180, ws, host));
    EXPECT_EQ(ws.leftSet.visible, (std::vector<uint8_t>{0, 0, 1}));
    EXPECT_EQ(host.redraws, 1);
    host.sliders[1151] = {255, 0, 255};
    ASSERT_TRUE(routeCommand(1180, ws, host));
    EXPECT_EQ(ws.leftSet.visible, (std::vector<uint8_t>{1, 1, 1}));
    host.sliders[1150] = {150, 0, 255};  // x plane at 22 / 256, right of the middle
    ASSERT_TRUE(routeCommand(1180, ws, host));
    EXPECT_EQ(ws.leftSet.visible, (std::vector<uint8_t>{0, 1, 1}));
}

TEST(FaStatisticsCommand, KeepsAndShowsAFreshChartEachTime) {
    Workspace ws;
    ws.leftSet.fibers.resize(2);
    ws.leftSet.fibers[0].meanFA = 0.4f;
    ws.leftSet.fibers[1].meanFA = 0.6f;
    ws.leftSet.resetFiberFlags();
    ws.leftSet.labels = {0, 1};
    ws.leftSet.classCount = 2;
    RecordingHost host;
    ASSERT_TRUE(routeCommand(1501, ws, host));
    ASSERT_TRUE(ws.faStatisticsImage);
    const cv::Mat first = ws.faStatisticsImage->clone();
    ASSERT_EQ(host.images.size(), 1u);
    EXPECT_EQ(host.images[0].title, "FA Statistics");
    EXPECT_EQ(cv::norm(host.images[0].image, makeFaStatisticsImage(ws.leftSet), cv::NORM_INF), 0.0);
    EXPECT_EQ(host.redraws, 1);

    ws.leftSet.classCount = 0;
    const auto previous = ws.faStatisticsImage;
    ASSERT_TRUE(routeCommand(1501, ws, host));
    EXPECT_NE(ws.faStatisticsImage, previous);
    ASSERT_EQ(host.images.size(), 2u);
    EXPECT_GT(cv::norm(host.images[1].image, first, cv::NORM_INF), 0.0);
}

TEST(MagnifierCommands, ToggleRedrawAndCheck) {
    Workspace ws;
    RecordingHost host;
    for (const int id : {1240, 1241}) {
        SCOPED_TRACE(id);
        uint8_t& flag = id == 1240 ? ws.dtiMagnifier : ws.mdsMagnifier;
        EXPECT_EQ(flag, 1);
        EXPECT_TRUE(updateCommand(id, ws)->checked);
        ASSERT_TRUE(routeCommand(id, ws, host));
        EXPECT_EQ(flag, 0);
        EXPECT_FALSE(updateCommand(id, ws)->checked);
        ASSERT_TRUE(routeCommand(id, ws, host));
        EXPECT_EQ(flag, 1);
    }
    EXPECT_EQ(host.redraws, 4);
}

}  // namespace
}  // namespace vardel
