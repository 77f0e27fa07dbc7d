/*
 * Exercises the open-fibers command through routeCommand with a RecordingHost, which records the
 * dialogs, messages, status panes, redraws and illumination inits it is asked for and answers each
 * dialog from its queued paths and filter indices. Each test writes its input into a per-test
 * temporary directory made by the fixture, runs the command, then checks the workspace's left set
 * against what the host saw. The text .data format is covered for cancel, success, rejection and
 * empty input. Tractograms are covered with and without the optional NIfTI tensor image, read in
 * either component order, and through the command-line path openFileByCommand.
 */
#include <gtest/gtest.h>
#include <nifti2_io.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/command_table.h"
#include "app/open_by_extension.h"
#include "io/tractogram_files.h"
#include "support/recording_host.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

using test::RecordingHost;

// Text of one sample: a position line and three more lines. Every sample in these files is this
// same block, so fibers differ only in how many samples they have.
constexpr const char* kSample = "1 0 0\n0.7 0.2 0.1\n1 0 0 0 1 0 0 0 1\n0.6\n";

// Two fibers of two and three samples.
std::string twoFibers() {
    // Reads as: fiber count 2, then the first fiber's sample count 2, followed by its two sample
    // blocks.
    std::string s = "2\n2\n";
    s += kSample;
    s += kSample;
    // The second fiber's sample count, followed by its three blocks, so the whole text holds five
    // samples.
    s += "3\n";
    for (int i = 0; i < 3; ++i) s += kSample;
    return s;
}

// Gives each test its own scratch directory and a helper that writes text files into it.
class OpenDtiCommand : public ::testing::Test {
protected:
    std::filesystem::path dir;

    void SetUp() override {
        // The random seed and the test's name both go into the directory name, so different tests
        // and runs never share files; TearDown removes the whole tree.
        dir = std::filesystem::temp_directory_path() /
              ("vardel_open_dti_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string write(const std::string& name, const std::string& text) {
        const auto path = dir / name;
        // The unnamed stream is flushed and closed at the end of this statement, so the file is
        // complete before its path is returned; a failed open is not checked.
        std::ofstream(path) << text;
        return path.string();
    }
};

// No dialog answer is queued, so the open dialog comes back empty, as a cancel does.
TEST_F(OpenDtiCommand, CancelledDialogReportsZeroAndLeavesTheSet) {
    Workspace ws;
    RecordingHost host;
    ASSERT_TRUE(routeCommand(1001, ws, host));
    ASSERT_EQ(host.dialogs.size(), 1u);
    EXPECT_FALSE(host.dialogs[0].save);
    EXPECT_EQ(host.dialogs[0].title, "Open DTI File");
    ASSERT_EQ(host.dialogs[0].filters.size(), 3u);
    EXPECT_EQ(host.dialogs[0].filters[0].text, "DTI Files (*.data)");
    EXPECT_EQ(host.dialogs[0].filters[0].pattern, "*.data");
    EXPECT_EQ(host.dialogs[0].filters[1].text, "Tractography Files (*.trk *.tck *.trx)");
    EXPECT_EQ(host.dialogs[0].filters[1].pattern, "*.trk *.tck *.trx");
    EXPECT_EQ(host.dialogs[0].filters[2].text, "All Files (*.*)");
    EXPECT_EQ(host.dialogs[0].filters[2].pattern, "*.*");
    // The pane is written even on cancel and counts the set that is still shown, here zero.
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
    // A successful load starts the illumination exactly once and asks for no redraw through the
    // host.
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
    // The vertex array is copied so that each rejected load below can be shown to leave the
    // earlier points untouched, not just the fiber count.
    const auto pointsBefore = ws.leftSet.vertexArray;

    // The truncated case announces two fibers, the first with two samples, yet gives only one
    // sample block.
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
        // A fresh host per case counts only that attempt's messages and panes, while the workspace
        // carries the two good fibers through every case.
        RecordingHost again;
        again.dialogAnswers.push_back(write(std::string(b.name) + ".data", b.text));
        routeCommand(1001, ws, again);
        // The pane tells what is shown: the fibers kept.
        EXPECT_EQ(again.statusPanes[121], "Line amount: 2");
        ASSERT_EQ(again.messages.size(), 1u);
        EXPECT_EQ(again.messages[0].caption, "Error!");
        // Only a non-empty reason is required; its wording is left open.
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
    // A count of zero is valid input: it replaces the two fibers with none and raises no message.
    again.dialogAnswers.push_back(write("empty.data", "0\n"));
    routeCommand(1001, ws, again);
    EXPECT_EQ(again.statusPanes[121], "Line amount: 0");
    EXPECT_TRUE(again.messages.empty());
    EXPECT_EQ(ws.leftSet.fiberCount(), 0);
}

// Two streamlines of 2 and 3 points along x, from x = 0.5 to 2.5 mm, as a
// .tck file.
std::string writeTwoStreamlines(const std::filesystem::path& dir) {
    // Positions are flat x, y, z triples. Offsets 0, 2, 5 split them into points 0-1 and points
    // 2-4, which makes two streamlines of 2 and 3 points.
    Tractogram t;
    t.positions = {0.5f, 0.5f, 0.5f, 1.5f, 0.5f, 0.5f, 0.5f, 1.0f, 0.5f, 1.5f, 1.0f, 0.5f, 2.5f, 1.0f, 0.5f};
    t.offsets = {0, 2, 5};
    const std::string path = (dir / "two.tck").string();
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only compile in functions that
    // return void.
    EXPECT_TRUE(writeTractogramFile(path, t).ok());
    return path;
}

// A 3 x 2 x 1 tensor image of 1 mm voxels, voxel centres at whole
// millimetres, every voxel holding the six volumes 3, 0, 0, 2, 0, 1 (1e-3):
// in FSL's order the tensor diag(3, 2, 1) e-3.
std::string writeTensorImage(const std::filesystem::path& dir) {
    // The first entry is the number of dimensions (4). Then come the 3 x 2 x 1 spatial grid and 6
    // volumes, with unused dimensions set to 1.
    const int64_t dims[8] = {4, 3, 2, 1, 6, 1, 1, 1};
    nifti_image* image = nifti_make_new_nim(dims, DT_FLOAT32, 1);
    const float volumes[6] = {3e-3f, 0, 0, 2e-3f, 0, 1e-3f};
    // nvox is 3 * 2 * 1 * 6 = 36. NIfTI stores each volume whole, 6 voxels in a row, so k / 6 is
    // the volume index: k = 6..11 all take volumes[1], which is 0.
    for (int64_t k = 0; k < image->nvox; ++k) static_cast<float*>(image->data)[k] = volumes[k / 6];
    // An identity sform with code 1 maps voxel index i to i mm. The voxel centres therefore span x
    // 0..2, y 0..1 and z 0.
    image->sform_code = 1;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) image->sto_xyz.m[r][c] = r == c ? 1.0 : 0.0;
    const std::string path = (dir / "tensors.nii").string();
    nifti_set_filenames(image, path.c_str(), 0, 1);
    nifti_image_write(image);
    // The image struct and its data buffer are released once written.
    nifti_image_free(image);
    return path;
}

// A tractography file, then the optional tensor image: cancelled, the
// fibers have default samples; chosen, its filter says the order.
TEST_F(OpenDtiCommand, TractographyFileTakesAnOptionalTensorImage) {
    const std::string tracks = writeTwoStreamlines(dir);
    const std::string tensors = writeTensorImage(dir);
    Workspace ws;
    RecordingHost host;
    // Only the tracks path is queued, so the second, tensor dialog gets no answer and counts as
    // cancelled.
    host.dialogAnswers = {tracks};
    ASSERT_TRUE(routeCommand(1001, ws, host));
    ASSERT_EQ(host.dialogs.size(), 2u);
    EXPECT_EQ(host.dialogs[1].title, "Open Tensor Image (optional)");
    ASSERT_EQ(host.dialogs[1].filters.size(), 3u);
    EXPECT_EQ(host.dialogs[1].filters[0].text, "Tensor Images, FSL order Dxx Dxy Dxz Dyy Dyz Dzz (*.nii *.nii.gz)");
    EXPECT_EQ(host.dialogs[1].filters[1].text, "Tensor Images, MRtrix order D11 D22 D33 D12 D13 D23 (*.nii *.nii.gz)");
    EXPECT_EQ(host.statusPanes[121], "Line amount: 2");
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(host.illuminationInits, 1);
    EXPECT_EQ(host.progressStarted, 1);
    // Default samples throughout, so none are kept.
    EXPECT_TRUE(ws.leftSet.fibers[1].samples.empty());
    EXPECT_EQ(ws.leftSet.fibers[1].sample(2).eigenvalues, FiberSample{}.eigenvalues);
    EXPECT_EQ(ws.leftSet.fibers[1].meanFA, 0.0f);

    RecordingHost fsl;
    fsl.dialogAnswers = {tracks, tensors};
    // Filter index 0 picks the FSL order, so the volumes 3, 0, 0, 2, 0, 1 are read as Dxx, Dxy,
    // Dxz, Dyy, Dyz, Dzz. That is diag(3, 2, 1) e-3, whose eigenvalues come out largest first.
    fsl.filterAnswers = {0};
    ASSERT_TRUE(routeCommand(1001, ws, fsl));
    EXPECT_EQ(fsl.statusPanes[121], "Line amount: 2");
    // The point at x = 2.5 lies on the image's outer face: inside.
    EXPECT_TRUE(fsl.messages.empty());
    const FiberSample& s = ws.leftSet.fibers[1].samples[2];
    EXPECT_FLOAT_EQ(s.eigenvalues[0], 3e-3f);
    EXPECT_FLOAT_EQ(s.eigenvalues[1], 2e-3f);
    EXPECT_FLOAT_EQ(s.eigenvalues[2], 1e-3f);
    // The largest eigenvalue belongs to the x axis, so the first direction's x component is 1.
    EXPECT_FLOAT_EQ(s.directions[0], 1.0f);
    // For eigenvalues 3, 2 and 1 (e-3) the mean is 2. The squared deviations sum to 2 and the
    // squares to 14, so FA = sqrt(3/2) * sqrt(2/14) = sqrt(3/14) ≈ 0.46291. Every point sees the
    // same tensor, so this is also the mean.
    EXPECT_NEAR(ws.leftSet.fibers[1].meanFA, 0.46291f, 1e-5);

    // Read in MRtrix's order the same volumes are another tensor.
    RecordingHost mrtrix;
    mrtrix.dialogAnswers = {tracks, tensors};
    // Index 1 reads the same volumes as D11=3, D22=0, D33=0, D12=2, D13=0, D23=1, an off-diagonal
    // tensor whose largest eigenvalue moves away from 3e-3.
    mrtrix.filterAnswers = {1};
    ASSERT_TRUE(routeCommand(1001, ws, mrtrix));
    EXPECT_GT(std::fabs(ws.leftSet.fibers[1].samples[2].eigenvalues[0] - 3e-3f), 1e-4f);

    // Points beyond the image get the default sample, and a warning says how many.
    Tractogram far;
    // (0, 0, 0) is a voxel centre of the image and so lies inside. (9, 9, 9) is far beyond it,
    // which gives the "1 of 2" count.
    far.positions = {0, 0, 0, 9, 9, 9};
    far.offsets = {0, 2};
    ASSERT_TRUE(writeTractogramFile((dir / "far.trk").string(), far).ok());
    RecordingHost warned;
    warned.dialogAnswers = {(dir / "far.trk").string(), tensors};
    ASSERT_TRUE(routeCommand(1001, ws, warned));
    ASSERT_EQ(warned.messages.size(), 1u);
    EXPECT_EQ(warned.messages[0].caption, "Warning!");
    // rfind at position 0 only matches at the start, so this checks that the text begins with the
    // count.
    EXPECT_EQ(warned.messages[0].text.rfind("1 of 2 points lie outside the tensor image", 0), 0u)
        << warned.messages[0].text;
    // The warning does not stop the load: the far file's single streamline replaces the two.
    EXPECT_EQ(ws.leftSet.fiberCount(), 1);

    // A damaged tensor image loads nothing.
    RecordingHost refused;
    // A file that is not NIfTI is refused with an error, and the set loaded before, one fiber,
    // stays shown.
    refused.dialogAnswers = {tracks, write("bad.nii", "not an image")};
    ASSERT_TRUE(routeCommand(1001, ws, refused));
    ASSERT_EQ(refused.messages.size(), 1u);
    EXPECT_EQ(refused.messages[0].caption, "Error!");
    EXPECT_EQ(ws.leftSet.fiberCount(), 1);
    EXPECT_EQ(refused.statusPanes[121], "Line amount: 1");
}

// A file named on the command line goes through its open command as if
// chosen in that command's dialog.
TEST_F(OpenDtiCommand, CommandLineFileOpensThroughItsCommand) {
    // The extension alone picks the command, regardless of case or directory. A bare name with no
    // extension maps to 0.
    EXPECT_EQ(openCommandFor("/x/fibers.DATA"), 1001);
    EXPECT_EQ(openCommandFor("study.conf"), 1011);
    EXPECT_EQ(openCommandFor("fibers.res"), 1007);
    EXPECT_EQ(openCommandFor("data"), 0);

    Workspace ws;
    RecordingHost host;
    ASSERT_TRUE(openFileByCommand(write("two.data", twoFibers()), ws, host));
    // The path comes from the caller, so no file dialog is shown.
    EXPECT_TRUE(host.dialogs.empty());
    EXPECT_EQ(host.statusPanes[121], "Line amount: 2");
    EXPECT_EQ(ws.leftSet.fiberCount(), 2);
    EXPECT_EQ(host.illuminationInits, 1);

    RecordingHost other;
    // An unmapped extension returns false and leaves the status panes untouched.
    EXPECT_FALSE(openFileByCommand(write("a.txt", twoFibers()), ws, other));
    EXPECT_TRUE(other.statusPanes.empty());

    // A tractogram opened by name comes without tensors: no dialog at all.
    RecordingHost tracks;
    // By name, the tractogram is opened without asking for a tensor image.
    ASSERT_TRUE(openFileByCommand(writeTwoStreamlines(dir), ws, tracks));
    EXPECT_TRUE(tracks.dialogs.empty());
    EXPECT_EQ(tracks.statusPanes[121], "Line amount: 2");
}

}  // namespace
}  // namespace vardel
