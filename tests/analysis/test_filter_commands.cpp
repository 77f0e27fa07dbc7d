/*
 * Drives workspace commands by numeric id through routeCommand, with a RecordingHost that stands
 * in for the window: it hands out dialog answers and slider positions, and records dialogs,
 * messages, redraws and shown images. The tests cover opening raw and NIfTI volumes, the slice
 * sliders, opening by file ending, filtering fibers by the slice planes with undo, the FA
 * statistics chart and the magnifier toggles. Each test builds a fresh Workspace. Dialog answers
 * are taken one per call of an open command, in the order given, so a test can run a series of
 * loads against one workspace.
 */
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/fa_statistics.h"
#include "app/command_table.h"
#include "app/commands/undo_commands.h"
#include "app/open_by_extension.h"
#include "data/scalar_image.h"
#include "io/io_test_support.h"
#include "io/nifti_test_support.h"
#include "io/volume_test_support.h"
#include "support/recording_host.h"
#include "workspace/slice_plane_geometry.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

using test::RecordingHost;
using test::TempDir;

// The voxel count of one z plane of the raw volume. The short file holds 2 * kPlane voxels, so
// index 2 * kPlane is the first voxel it lacks.
constexpr size_t kPlane = static_cast<size_t>(kVolumeSizeX) * kVolumeSizeY;

using Pending = std::array<uint8_t, 3>;

// With no dialog answer queued, command 1021 shows its open dialog with three filters and then
// counts as cancelled. Nothing is loaded, no plane is marked for upload, no message appears and
// nothing is redrawn.
TEST(OpenVolumeCommand, DialogAndCancel) {
    Workspace ws;
    RecordingHost host;
    ASSERT_TRUE(routeCommand(1021, ws, host));
    ASSERT_EQ(host.dialogs.size(), 1u);
    EXPECT_FALSE(host.dialogs[0].save);
    EXPECT_EQ(host.dialogs[0].title, "Open Volume File");
    ASSERT_EQ(host.dialogs[0].filters.size(), 3u);
    EXPECT_EQ(host.dialogs[0].filters[0].text, "Volume Files (*.dat)");
    EXPECT_EQ(host.dialogs[0].filters[0].pattern, "*.dat");
    EXPECT_EQ(host.dialogs[0].filters[1].text, "NIfTI Images (*.nii *.nii.gz)");
    EXPECT_EQ(host.dialogs[0].filters[1].pattern, "*.nii *.nii.gz");
    EXPECT_EQ(host.dialogs[0].filters[2].text, "All Files (*.*)");
    EXPECT_EQ(host.dialogs[0].filters[2].pattern, "*.*");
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
    // Used in order by the four calls of 1021 below: the full volume, the two files that cannot be
    // used, then the short one.
    host.dialogAnswers = {full, dir.file("missing.dat"), tiny, shortFile};
    ASSERT_TRUE(routeCommand(1021, ws, host));
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(ws.volumeLoaded, 1);
    EXPECT_EQ(ws.sliceUploadPending, (Pending{1, 1, 1}));
    EXPECT_EQ(host.redraws, 1);
    const std::vector<float> loaded = ws.volume.voxels;

    // Cleared so that the failed loads can be seen to leave every plane unmarked.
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

    // The short file still loads, with a warning that names the file and its voxel count. Voxels
    // past its data read as 0 and all three planes are marked again.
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
    // Each slider's command id, the Workspace member that stores its position, and the index of
    // its plane in sliceUploadPending.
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
        // Without a volume the host's 200 is not stored and no plane is marked, though a redraw
        // still happens.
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
        // Sending the unchanged position marks no plane but still redraws, which makes three
        // redraws for the three calls.
        ASSERT_TRUE(routeCommand(s.id, ws, host));  // same position again
        EXPECT_EQ(ws.sliceUploadPending, (Pending{0, 0, 0}));
        EXPECT_EQ(host.redraws, 3);
    }
}

// A 7 x 9 x 5 image whose voxel (x, y, z) holds x + 10 y + 100 z, placed by
// kImageAffine (x flipped, 2 x 3 x 2.5 mm).
constexpr std::array<int, 3> kImageSize{7, 9, 5};
// Row-major, so world x = -2 i + 30, y = 3 j - 12 and z = 2.5 k + 4. Slice 6 on x therefore lies
// at world x = 18.
const Affine kImageAffine{-2, 0, 0, 30, 0, 3, 0, -12, 0, 0, 2.5, 4, 0, 0, 0, 1};
// Values run from 0 at (0, 0, 0) to 6 + 80 + 400 = 486 at (6, 8, 4). Brightness divides by 486.
float imageValue(int x, int y, int z) { return static_cast<float>(x + 10 * y + 100 * z); }
// Its brightness: the values spread over 0..1 from the least to the most.
float imageBrightness(int x, int y, int z) { return imageValue(x, y, z) / imageValue(6, 8, 4); }

// Writes x fastest, then y, then z, the order that the index x + 7 (y + 9 z) below reads back.
std::string writeTestImage(const TempDir& dir, const std::string& name) {
    std::vector<float> values;
    for (int z = 0; z < kImageSize[2]; ++z)
        for (int y = 0; y < kImageSize[1]; ++y)
            for (int x = 0; x < kImageSize[0]; ++x) values.push_back(imageValue(x, y, z));
    const std::string path = dir.file(name);
    EXPECT_TRUE(test::writeScalarNifti(path, kImageSize, kImageAffine, values));
    return path;
}

// A NIfTI image keeps its sizes and affine; the sliders step through its
// own slices; a damaged image says so and changes nothing; a raw volume
// after it goes back to the frame cube.
TEST(OpenVolumeCommand, NiftiImagesKeepTheirSizesAndAffine) {
    TempDir dir;
    const std::string image = writeTestImage(dir, "fa.nii.gz");
    // A copy of the image cut 8 bytes short, so its header is intact but its voxel data is not.
    const std::string cut = dir.file("cut.nii");
    {
        const std::string whole = writeTestImage(dir, "whole.nii");
        std::filesystem::copy_file(whole, cut);
        std::filesystem::resize_file(cut, std::filesystem::file_size(cut) - 8);
    }
    const std::string raw = dir.file("raw.dat");
    ASSERT_TRUE(test::writeTestVolume(raw, kVolumeVoxelCount));

    Workspace ws;
    RecordingHost host;
    host.dialogAnswers = {image, cut, raw};
    ASSERT_TRUE(routeCommand(1021, ws, host));
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(ws.volumeLoaded, 1);
    EXPECT_EQ(ws.sliceUploadPending, (Pending{1, 1, 1}));
    EXPECT_EQ(host.redraws, 1);
    EXPECT_EQ((std::array<int, 3>{ws.volume.sizeX, ws.volume.sizeY, ws.volume.sizeZ}), kImageSize);
    ASSERT_TRUE(ws.volume.voxelToWorld);
    EXPECT_EQ(*ws.volume.voxelToWorld, kImageAffine);
    // Index 3 + 7 * (2 + 9) = 80 is voxel (3, 2, 1), whose value is 123; it should load as 123 /
    // 486.
    EXPECT_FLOAT_EQ(ws.volume.voxels[3 + 7 * (2 + 9 * 1)], imageBrightness(3, 2, 1));

    // Each slider's far end is the image's last slice on that axis.
    const struct {
        int id;
        SlicePlaneKind plane;
        int position, slice;
    } kSliders[] = {{1150, SliceYZ, 255, 6}, {1151, SliceXZ, 128, 4}, {1152, SliceXY, 192, 3}};
    for (const auto& s : kSliders) {
        SCOPED_TRACE(s.id);
        host.sliders[s.id] = {s.position, 0, 255};
        ASSERT_TRUE(routeCommand(s.id, ws, host));
        EXPECT_EQ(sliceIndex(ws.volume, s.plane, s.position), s.slice);
    }
    // The YZ slice is sizeY = 9 texels wide, indexed y + 9 z. Texel 8 + 36 is (y 8, z 4) at x
    // slice 6.
    const SlicePlane yz = extractSliceYZ(ws.volume, ws.slicePositionYZ);
    ASSERT_EQ(yz.width, 9);
    EXPECT_FLOAT_EQ(yz.texels[static_cast<size_t>(8 + 9 * 4)], imageBrightness(6, 8, 4));
    const SlicePlane xy = extractSliceXY(ws.volume, ws.slicePositionXY);
    // The XY slice at z slice 3 is indexed x + 7 y, so texel 15 is (1, 2).
    EXPECT_FLOAT_EQ(xy.texels[static_cast<size_t>(1 + 7 * 2)], imageBrightness(1, 2, 3));
    // The YZ plane at x slice 6: world x = -2 * 6 + 30 = 18 on every corner.
    for (const Vec3& c : slicePlaneQuad(ws, SliceYZ))
        EXPECT_FLOAT_EQ(c.x, (18.0f - slicePlaneNormalisation(ws).center[0]) * slicePlaneNormalisation(ws).scale);

    // The damaged image fails with an error naming it. Voxels, affine and sizes (sizeY still 9)
    // stay as the image left them, and no plane is marked.
    const VolumeData before = ws.volume;
    ws.sliceUploadPending = {0, 0, 0};
    ASSERT_TRUE(routeCommand(1021, ws, host));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].caption, "Error!");
    EXPECT_NE(host.messages[0].text.find(cut), std::string::npos) << host.messages[0].text;
    EXPECT_EQ(ws.volume.voxels, before.voxels);
    EXPECT_EQ(ws.volume.voxelToWorld, before.voxelToWorld);
    EXPECT_EQ(ws.volume.sizeY, 9);
    EXPECT_EQ(ws.sliceUploadPending, (Pending{0, 0, 0}));

    // The raw volume loads with no new message, since the count stays 1. It drops the affine and
    // takes the fixed raw sizes, so the XY quad returns to the frame cube: x at plus or minus 0.5
    // and z at the slider's coordinate.
    ASSERT_TRUE(routeCommand(1021, ws, host));
    EXPECT_EQ(host.messages.size(), 1u);
    EXPECT_FALSE(ws.volume.voxelToWorld);
    EXPECT_EQ(ws.volume.sizeX, kVolumeSizeX);
    EXPECT_EQ(ws.volume.sizeZ, kVolumeSizeZ);
    const float pz = slicePlaneCoordinate(ws.slicePositionXY, ws.volume);
    for (const Vec3& c : slicePlaneQuad(ws, SliceXY)) {
        EXPECT_EQ(std::fabs(c.x), 0.5f);
        EXPECT_EQ(c.z, pz);
    }
}

// Matching ignores letter case, so brain.DAT opens through 1021, and openFileByCommand loads it
// without asking for a file.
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

    // A compressed image's ending counts as a whole, not as ".gz".
    for (const char* name : {"fa.nii", "FA.NII.GZ"}) {
        SCOPED_TRACE(name);
        const std::string image = writeTestImage(dir, name);
        EXPECT_EQ(openCommandFor(image), 1021);
        Workspace imageWs;
        ASSERT_TRUE(openFileByCommand(image, imageWs, host));
        EXPECT_TRUE(imageWs.volume.voxelToWorld);
        EXPECT_EQ(imageWs.volume.sizeX, kImageSize[0]);
    }
    // A bare ".gz" is not an image ending, and a name that is only ".nii" has no stem; both give
    // 0, meaning no command.
    EXPECT_EQ(openCommandFor("fa.gz"), 0);
    EXPECT_EQ(openCommandFor("/x/.nii"), 0);
}

// Fiber 2 has no points and stays visible in every case. Normalised, fiber 1 sits at x = 0.5 /
// 2.8, about 0.18, and the diagonal spans about -0.36 to 0.36 on each axis.
TEST(FilterFiberCommand, SlidersPlaceThePlanesWithOrWithoutAVolume) {
    Workspace ws;
    ws.leftSet.fibers.resize(3);
    ws.leftSet.fibers[0].setPoints({{-1, -1, -1}, {1, 1, 1}});
    ws.leftSet.fibers[1].setPoints({{0.5f, -0.5f, 0.5f}});
    ws.leftSet.resetFiberFlags();
    ws.leftSet.computeNormalisation();
    ws.leftSet.visible = {0, 0, 0};
    // With the y plane at -0.5 and smaller y kept, no point qualifies, so both fibers with points
    // are hidden.
    RecordingHost host;  // sliders at 0: planes at -0.5
    ASSERT_TRUE(routeCommand(1180, ws, host));
    EXPECT_EQ(ws.leftSet.visible, (std::vector<uint8_t>{0, 0, 1}));
    EXPECT_EQ(host.redraws, 1);
    host.sliders[1151] = {255, 0, 255};
    ASSERT_TRUE(routeCommand(1180, ws, host));
    EXPECT_EQ(ws.leftSet.visible, (std::vector<uint8_t>{1, 1, 1}));
    // The x plane at 22 / 256, about 0.086, keeps fiber 1's 0.18 but not the diagonal's -0.36 end,
    // so fiber 0 is hidden.
    host.sliders[1150] = {150, 0, 255};  // x plane at 22 / 256, right of the middle
    ASSERT_TRUE(routeCommand(1180, ws, host));
    EXPECT_EQ(ws.leftSet.visible, (std::vector<uint8_t>{0, 1, 1}));
    // Each filtering is an undo step.
    ASSERT_TRUE(routeCommand(kUndoCommand, ws, host));
    EXPECT_EQ(ws.leftSet.visible, (std::vector<uint8_t>{1, 1, 1}));
    ASSERT_TRUE(routeCommand(kUndoCommand, ws, host));
    EXPECT_EQ(ws.leftSet.visible, (std::vector<uint8_t>{0, 0, 1}));
}

// With an image loaded the fibers are compared against its planes as drawn:
// its x axis runs towards -x, so the fiber at world x = -5 lies beyond the
// middle x slice and stays, where the frame cube's plane would keep the
// other one.
TEST(FilterFiberCommand, AnImageVolumesPlanesAreTheOnesDrawn) {
    Workspace ws;
    ws.leftSet.fibers.resize(2);
    ws.leftSet.fibers[0].setPoints({{-5, 0, 0}, {-4, 1, 2}});
    ws.leftSet.fibers[1].setPoints({{5, 0, 0}, {4, 1, 2}});
    ws.leftSet.resetFiberFlags();
    ws.leftSet.computeNormalisation();
    // With 11 slices on each axis and this affine, world x = -2 i + 10, y = 2 j - 10 and z = 2 k -
    // 10. Slider 1152 stays at 0, giving z slice 0.
    ws.volume.sizeX = ws.volume.sizeY = ws.volume.sizeZ = 11;
    ws.volume.voxels.assign(11 * 11 * 11, 0.0f);
    ws.volume.voxelToWorld = Affine{-2, 0, 0, 10, 0, 2, 0, -10, 0, 0, 2, -10, 0, 0, 0, 1};
    ws.volumeLoaded = 1;
    RecordingHost host;
    // x slice 5 (world x = 0), y slice 10 (y = 10), z slice 0 (z = -10).
    host.sliders[1150] = {128, 0, 255};
    host.sliders[1151] = {255, 0, 255};
    // Keeping i >= 5 means x <= 0, so fiber 0 (x -5 and -4) stays. Fiber 1 maps to i = 2.5 and 3
    // and is hidden; y and z keep both fibers.
    ASSERT_TRUE(routeCommand(1180, ws, host));
    EXPECT_EQ(ws.leftSet.visible, (std::vector<uint8_t>{1, 0}));
    // Without an affine the frame cube's x plane keeps larger normalised x, so the choice flips.
    ws.volume.voxelToWorld.reset();  // the raw volume's cube: larger x stays
    ASSERT_TRUE(routeCommand(1180, ws, host));
    EXPECT_EQ(ws.leftSet.visible, (std::vector<uint8_t>{0, 1}));
}

// Command 1501 builds the chart from leftSet, stores it in the workspace and shows it titled "FA
// Statistics". The shown image must equal makeFaStatisticsImage(ws.leftSet) pixel for pixel.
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
    // Each call stores a new image object rather than drawing over the old one, which previous
    // still holds. With classCount 0 the new chart also differs from the first.
    EXPECT_NE(ws.faStatisticsImage, previous);
    ASSERT_EQ(host.images.size(), 2u);
    EXPECT_GT(cv::norm(host.images[1].image, first, cv::NORM_INF), 0.0);
}

// Both magnifiers start on. Each id flips only its own flag, and updateCommand reports the flag as
// the checked state. The four calls give four redraws.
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
