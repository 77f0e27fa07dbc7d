/*
 * Runs the select subcommand on the five-fiber fixture and checks which fibers it keeps. Box
 * options take coordinates normalised by the set's centre and scale, which boxAround computes from
 * world points, while the region options take world millimetres with the file's y negated. Each
 * run writes its choice in one of three ways. A result file is read back by resultLabels over a
 * fresh copy of the set, so chosen fibers show as class 0 and the rest as -1. Fiber text and
 * TrackVis files are loaded again instead. Refused arguments must give a non-zero exit, name the
 * problem on stderr and create no output.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "data/dti_reader.h"
#include "io/data_files.h"
#include "io/nifti_test_support.h"
#include "io/tractogram_files.h"

namespace vardel {
namespace {

using test::CliRun;
using test::fixture;
using test::runCli;
using test::TempDir;

// io_five.data: fibers 0 and 1 run along x at z = 0 (y 0..1 and 1..2 in the
// file, negated when read), fibers 2 and 3 the same at z = 5, fiber 4 climbs
// across at x = 1.5.
const std::string kFive = fixture("io_five.data");

// "--box" arguments of a cube around a point of the data, as the ribbon
// holds it: centre in the set's normalised coordinates, half size likewise.
std::vector<std::string> boxAround(const FiberSet& set, float x, float y, float z, float half) {
    // Maps each world coordinate to (p - centre) * scale and the half size to half * scale; with a
    // centre x of 1.5 and a scale of 0.5, for instance, x = 1 becomes -0.25 and a half size of 0.3
    // becomes 0.15.
    const float p[3] = {x, y, z};
    std::vector<std::string> args{"--box"};
    for (int a = 0; a < 3; ++a) args.push_back(std::to_string((p[a] - set.center[a]) * set.scale));
    args.push_back(std::to_string(half * set.scale));
    return args;
}

// Builds "select <fixture> <options...> -o <out>". The options vector is taken by value and may
// hold any mix of box and region options, since the region tests pass theirs through here too.
std::vector<std::string> command(std::vector<std::string> boxes, const std::string& out) {
    std::vector<std::string> args{"select", kFive};
    args.insert(args.end(), boxes.begin(), boxes.end());
    args.insert(args.end(), {"-o", out});
    return args;
}

// Concatenates two option lists; a is a copy, so neither argument changes.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class CliSelect : public ::testing::Test {
protected:
    // The fixture's own set supplies centre and scale to boxAround and the points that written
    // files are compared against.
    void SetUp() override { ASSERT_TRUE(loadDtiFile(set, kFive).ok()); }

    // Labels of a written result file, read over a copy of the set.
    std::vector<int32_t> resultLabels(const std::string& path, int32_t& classCount) {
        // A fresh copy takes the labels, so reading a result never alters the fixture's set used
        // by later cases.
        FiberSet copy;
        EXPECT_TRUE(loadDtiFile(copy, kFive).ok());
        const Outcome read = readResultFile(path, copy);
        EXPECT_TRUE(read.ok()) << read.message;
        classCount = copy.classCount;
        return copy.labels;
    }

    FiberSet set;
    TempDir dir;
};

TEST_F(CliSelect, WritesTheFibersCommonToAllBoxesAsAResult) {
    // Around (1, -0.5, 0): samples of fibers 0 and 1. Around (3, -1, 0):
    // fiber 0's last sample only. Both: fiber 0.
    const auto first = boxAround(set, 1.0f, -0.5f, 0.0f, 0.55f);
    // Half size 0.3 around (3, -1, 0) reaches fiber 0's last sample and no sample of another
    // fiber.
    const auto second = boxAround(set, 3.0f, -1.0f, 0.0f, 0.3f);
    struct Case {
        const char* name;
        std::vector<std::string> boxes;
        std::vector<int32_t> labels;
    } cases[] = {
        {"one box", first, {0, 0, -1, -1, -1}},
        {"two boxes", joined(first, second), {0, -1, -1, -1, -1}},
        // Fiber 4 crosses the plane z = 2.75 between its samples only.
        {"a segment through the box", boxAround(set, 1.5f, -1.0f, 2.75f, 0.3f), {-1, -1, -1, -1, 0}},
        {"boxes with nothing in common", joined(first, boxAround(set, 1.0f, 0.0f, 5.0f, 0.3f)),
         {-1, -1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case writes the same path, and each run replaces the previous case's file.
        const std::string out = dir.file("chosen.res");
        const CliRun r = runCli(dir, command(c.boxes, out));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        int32_t classCount = -1;
        EXPECT_EQ(resultLabels(out, classCount), c.labels);
        // A selection always forms the single class 0, even when no fiber is chosen.
        EXPECT_EQ(classCount, 1);
    }
}

TEST_F(CliSelect, WritesTheChosenFibersAsFiberTextThatLoadsAgain) {
    const std::string out = dir.file("chosen.data");
    // Over the z = 0 plane at x 1..3: fibers 0 and 1.
    const CliRun r = runCli(dir, command(boxAround(set, 2.0f, -1.0f, 0.0f, 1.2f), out));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    FiberSet chosen;
    ASSERT_TRUE(loadDtiFile(chosen, out).ok());
    // Only fibers 0 and 1 lie near z = 0 at x 1..3, and they come back in their original order as
    // indices 0 and 1.
    ASSERT_EQ(chosen.fiberCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const Fiber& a = chosen.fibers[static_cast<size_t>(i)];
        const Fiber& b = set.fibers[static_cast<size_t>(i)];
        ASSERT_EQ(a.points.size(), b.points.size());
        for (size_t k = 0; k < a.points.size(); ++k) {
            EXPECT_EQ(a.points[k].x, b.points[k].x);
            EXPECT_EQ(a.points[k].y, b.points[k].y);
            EXPECT_EQ(a.samples[k].fa, b.samples[k].fa) << "the FA read from the file is kept";
            // Directions go through the same writer, whose own tests
            // compare them bit for bit.
            EXPECT_EQ(a.samples[k].eigenvalues, b.samples[k].eigenvalues);
        }
    }
    // stdout reports the chosen count against the total.
    EXPECT_NE(r.out.find("2 of 5 fibers"), std::string::npos) << r.out;
}

TEST_F(CliSelect, RefusesBadArguments) {
    const std::string out = dir.file("x.res");
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {"no box", {"select", kFive, "-o", out}, "usage"},
        {"three numbers", {"select", kFive, "--box", "0", "0", "0", "-o", out}, "four numbers"},
        {"a word for a number", {"select", kFive, "--box", "0", "zero", "0", "0.1", "-o", out}, "four numbers"},
        {"zero half size", {"select", kFive, "--box", "0", "0", "0", "0", "-o", out}, "half size"},
        {"no output", {"select", kFive, "--box", "0", "0", "0", "0.1"}, "usage"},
        {"unknown output kind", {"select", kFive, "--box", "0", "0", "0", "0.1", "-o", dir.file("x.txt")}, ".res"},
        {"missing input", {"select", dir.file("none.data"), "--box", "0", "0", "0", "0.1", "-o", out}, "none.data"},
        {"unknown option", {"select", kFive, "--boxes", "0", "-o", out}, "--boxes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = runCli(dir, c.args);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Each refusal happens before anything is written, so the .res path stays absent.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

// Regions in the set's world millimetres, as the points are held: the
// fixture's y negated. In memory fiber 0 is (0,0,0) (1,0,0) (2,-0.5,0)
// (3,-1,0); fiber 1 (0,-1,0) (1,-1,0) (2,-1.5,0) (3,-2,0); fibers 2 and 3
// the same as 0 and 1 flattened to y 0 and -1 at z = 5; fiber 4 (1.5,2,2)
// (1.5,0,2.5) (1.5,-2,3) (1.5,-4,3.5).
class CliSelectRegions : public CliSelect {
protected:
    // 1 mm voxels from (-1, -5, -1), 8 x 8 x 8, with the given world points'
    // voxels in.
    std::string mask(const std::string& name, const std::vector<std::array<int, 3>>& worldPoints,
                     double shift = 0.0) {
        // The 8 x 8 x 8 grid is stored x fastest; adding 1, 5 and 1 moves the origin (-1, -5, -1)
        // to voxel 0, so (3, -1, 0) lands at 4 + 8 * (4 + 8 * 1) = 100. Points must lie within
        // -1..6 in x, -5..2 in y and -1..6 in z to stay inside the 512 values.
        std::vector<float> values(512, 0.0f);
        for (const auto& p : worldPoints) values[static_cast<size_t>((p[0] + 1) + 8 * ((p[1] + 5) + 8 * (p[2] + 1)))] = 1;
        // Row-major 4 x 4 affine with 1 mm spacing; shift moves only the x origin, so a shift of
        // 500 puts the marked voxel far from every fiber while its index stays the same.
        const Affine affine = {1, 0, 0, -1 + shift, 0, 1, 0, -5, 0, 0, 1, -1, 0, 0, 0, 1};
        const std::string path = dir.file(name);
        // Creates any subfolder, so names such as "masks/end.nii.gz" can be written.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        EXPECT_TRUE(test::writeScalarNifti(path, {8, 8, 8}, affine, values));
        return path;
    }

    std::vector<int32_t> select(const std::vector<std::string>& options) {
        const std::string out = dir.file("chosen.res");
        // Removing the previous output means a run that exits 0 without writing cannot hand back
        // an earlier case's labels.
        std::filesystem::remove(out);
        const CliRun r = runCli(dir, command(options, out));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        int32_t classCount = -1;
        // A failed run yields an empty vector, which differs from every expected five-label list.
        return r.exitCode == 0 ? resultLabels(out, classCount) : std::vector<int32_t>{};
    }
};

TEST_F(CliSelectRegions, EachOptionSelectsAsItsRoleSays) {
    const std::string end = mask("end.nii.gz", {{3, -1, 0}});  // fiber 0's last point
    const std::string middle = mask("middle.nii.gz", {{1, -1, 0}});  // fiber 1's second
    // An all-zero mask: including it selects no fiber, and excluding it keeps all five.
    const std::string empty = mask("empty.nii.gz", {});
    // The same voxel as end.nii.gz, with the grid shifted 500 mm along x so no fiber reaches it.
    const std::string away = mask("away.nii", {{3, -1, 0}}, 500.0);
    // The exclude cases show that, without include regions, every fiber starts selected. A sphere
    // counts a point on its surface as inside: (1, 0, 0) lies exactly 0.5 from (1, 0.5, 0). Ends
    // regions look only at a fiber's first and last points, so a region about fiber 1's second
    // point (1, -1, 0) chooses no fiber.
    const struct {
        const char* name;
        std::vector<std::string> options;
        std::vector<int32_t> labels;
    } cases[] = {
        {"include sphere", {"--include-sphere", "1", "0", "0", "0.5"}, {0, -1, -1, -1, -1}},
        {"a point on the sphere's surface", {"--include-sphere", "1", "0.5", "0", "0.5"}, {0, -1, -1, -1, -1}},
        {"the file's y is not the data's", {"--include-sphere", "3", "1", "0", "0.1"}, {-1, -1, -1, -1, -1}},
        {"exclude sphere", {"--exclude-sphere", "1", "0", "5", "0.5"}, {0, 0, -1, 0, 0}},
        {"ends sphere", {"--ends-sphere", "3", "-1", "0", "0.2"}, {0, -1, -1, -1, -1}},
        {"ends sphere about a middle point", {"--ends-sphere", "1", "-1", "0", "0.2"}, {-1, -1, -1, -1, -1}},
        {"include box", {"--include-box", "0.5", "-1.5", "-1", "2.5", "0.5", "1"}, {0, 0, -1, -1, -1}},
        {"include box, corners swapped", {"--include-box", "2.5", "0.5", "1", "0.5", "-1.5", "-1"}, {0, 0, -1, -1, -1}},
        {"exclude box", {"--exclude-box", "-1", "-5", "4", "4", "5", "6"}, {0, 0, -1, -1, 0}},
        {"ends box", {"--ends-box", "1", "-5", "3", "2", "-3", "4"}, {-1, -1, -1, -1, 0}},
        {"include mask", {"--include-mask", end}, {0, -1, -1, -1, -1}},
        {"exclude mask", {"--exclude-mask", end}, {-1, 0, 0, 0, 0}},
        {"ends mask", {"--ends-mask", end}, {0, -1, -1, -1, -1}},
        {"ends mask about a middle point", {"--ends-mask", middle}, {-1, -1, -1, -1, -1}},
        {"include empty mask", {"--include-mask", empty}, {-1, -1, -1, -1, -1}},
        {"exclude empty mask", {"--exclude-mask", empty}, {0, 0, 0, 0, 0}},
        {"include mask away from the data", {"--include-mask", away}, {-1, -1, -1, -1, -1}},
        {"include and exclude", {"--include-box", "-1", "-5", "-1", "4", "5", "1", "--exclude-mask", end},
         {-1, 0, -1, -1, -1}},
        // The box of the three-box selection around fibers 0 and 1 as the
        // first test has it, cut down by a region.
        {"boxes and regions", joined(boxAround(set, 1.0f, -0.5f, 0.0f, 0.55f), {"--exclude-sphere", "0", "-1", "0", "0.1"}),
         {0, -1, -1, -1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(select(c.options), c.labels);
    }
}

TEST_F(CliSelectRegions, RegionListsSelectAsTheirOptionsDo) {
    // Written under a subfolder so the lists below can name it by the relative path
    // "masks/end.nii.gz".
    mask("masks/end.nii.gz", {{3, -1, 0}});
    const std::string list = dir.write("list.json", R"({"format": "vardel regions", "version": 1, "regions": [
        {"kind": "mask", "role": "ends", "path": "masks/end.nii.gz"},
        {"kind": "sphere", "role": "exclude", "centre": [0, -1, 0], "radius": 0.1},
        {"kind": "cube", "role": "include", "centre": [1.5, 1, 2.25], "half_size": 0.25}]})");
    // A cube met by a segment alone: fiber 4 passes through it between
    // its first two points.
    EXPECT_EQ(select({"--regions", list}), (std::vector<int32_t>{-1, -1, -1, -1, -1}));
    // In the first list the ends mask holds only for fiber 0, while the cube is met only by fiber
    // 4, so no fiber satisfies both. With the cube alone fiber 4 is chosen: its segment from (1.5,
    // 2, 2) to (1.5, 0, 2.5) crosses y = 1 at z = 2.25, inside the cube.
    const std::string cube = dir.write("cube.json", R"({"format": "vardel regions", "version": 1, "regions": [
        {"kind": "cube", "role": "include", "centre": [1.5, 1, 2.25], "half_size": 0.25}]})");
    EXPECT_EQ(select({"--regions", cube}), (std::vector<int32_t>{-1, -1, -1, -1, 0}));
    const std::string ends = dir.write("ends.json", R"({"format": "vardel regions", "version": 1, "regions": [
        {"kind": "mask", "role": "ends", "path": "masks/end.nii.gz"}]})");
    // Options given beside --regions combine with the list: the ends mask and the include sphere
    // both hold for fiber 0 only.
    EXPECT_EQ(select({"--regions", ends, "--include-sphere", "1", "0", "0", "0.5"}),
              (std::vector<int32_t>{0, -1, -1, -1, -1}));
    const std::string none = dir.write("none.json", R"({"format": "vardel regions", "version": 1, "regions": []})");
    // A list with no regions selects no fiber.
    EXPECT_EQ(select({"--regions", none}), (std::vector<int32_t>{-1, -1, -1, -1, -1}));
}

TEST_F(CliSelectRegions, WritesTheSelectedFibersAsATrackVisFile) {
    const std::string out = dir.file("chosen.trk");
    // The box spans y -5..0.5 and z -1..1, which holds fibers 0 and 1. The sphere at fiber 1's
    // first point (0, -1, 0) removes it, leaving fiber 0 and its four points.
    const CliRun r = runCli(dir, command({"--include-box", "-1", "-5", "-1", "4", "0.5", "1", "--exclude-sphere",
                                          "0", "-1", "0", "0.1"},
                                         out));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("1 of 5 fibers selected by 2 regions"), std::string::npos) << r.out;
    Tractogram t;
    ASSERT_TRUE(readTractogramFile(out, t).ok());
    ASSERT_EQ(t.streamlineCount(), 1u);
    ASSERT_EQ(t.pointCount(), 4u);
    // positions holds x, y, z for each point in turn, so these 12 floats cover fiber 0's four
    // points in the set's coordinates.
    const float expected[] = {0, 0, 0, 1, 0, 0, 2, -0.5f, 0, 3, -1, 0};
    for (size_t k = 0; k < 12; ++k) EXPECT_NEAR(t.positions[k], expected[k], 1e-4f) << k;
}

TEST_F(CliSelectRegions, HelpStatesTheRulesAndBadRegionsAreRefused) {
    const CliRun help = runCli(dir, {"select", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    // Fragments the help text must contain: the point-inside rule, the y convention, the rounding
    // formula, the class number and what happens without include regions.
    for (const char* words : {"one of its points lies inside", "y negated", "floor(v + 0.5)", "class 0",
                              "Without include regions"})
        EXPECT_NE(help.out.find(words), std::string::npos) << words;

    // Sphere, box, mask and region-list options are each checked for their count of numbers, a
    // non-zero radius, an existing file and a readable list, including a mask option given last
    // with no path.
    const std::string out = dir.file("x.res");
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {"three numbers for a sphere", {"select", kFive, "--include-sphere", "0", "0", "0", "-o", out}, "four numbers"},
        {"a radius of 0", {"select", kFive, "--exclude-sphere", "0", "0", "0", "0", "-o", out}, "radius"},
        {"five numbers for a box", {"select", kFive, "--include-box", "0", "0", "0", "1", "1", "-o", out}, "six numbers"},
        {"a mask that is not there", {"select", kFive, "--include-mask", dir.file("none.nii"), "-o", out}, "none.nii"},
        {"a mask without a file", {"select", kFive, "-o", out, "--ends-mask"}, "NIfTI"},
        {"a region list that is not one", {"select", kFive, "--regions", dir.write("r.json", "[]"), "-o", out},
         "r.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = runCli(dir, c.args);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

}  // namespace
}  // namespace vardel
