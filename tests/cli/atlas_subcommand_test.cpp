/*
 * Runs the vardel-cli phantom and atlas subcommands end to end in a temporary directory, then
 * checks their exit codes, printed text and written files. Every test first writes its own inputs
 * with phantom. An atlas run then depends on those earlier runCli calls having succeeded. labelsOf
 * reads a written result file back into labels. agreement scores those labels against the
 * phantom's own bundle labels, so a transfer is judged by the fraction of target fibers it puts in
 * their true bundle.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "data/dti_reader.h"
#include "data/fiber_set.h"
#include "io/data_files.h"
#include "io/io_test_support.h"

namespace vardel {
namespace {

using test::CliRun;
using test::runCli;
using test::TempDir;

// The fibers are resized to the expected count before reading, so the result file is read against
// a set of that size. A failed read is only recorded with EXPECT and does not abort the test, so
// the labels are returned as read.
std::vector<int32_t> labelsOf(const std::string& path, int fibers) {
    FiberSet set;
    set.fibers.resize(static_cast<size_t>(fibers));
    EXPECT_TRUE(readResultFile(path, set).ok()) << path;
    return set.labels;
}

// Returns the fraction of positions where the labels match; for example 3 equal of 4 gives 0.75. b
// is indexed by a's length, so b must be at least as long. An empty a would give 0/0, which is
// NaN.
double agreement(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
    int same = 0;
    for (size_t i = 0; i < a.size(); ++i) same += a[i] == b[i];
    return static_cast<double>(same) / static_cast<double>(a.size());
}

// The phantom's move is the one asked for (y is negated on reading), and
// its labels are its bundles.
TEST(CliPhantom, MovesByAKnownMapAndWritesItsBundles) {
    // All three phantoms share seed 3. a is the default layout and unshifted, b is the grid
    // shifted, and c is the grid unshifted. c is the reference for b's move, and a against c shows
    // that the layout alone changes the data.
    TempDir dir;
    ASSERT_EQ(runCli(dir, {"phantom", dir.file("a.data"), "--fibers", "20", "--seed", "3"}).exitCode, 0);
    const CliRun r = runCli(dir, {"phantom", dir.file("b.data"), "--fibers", "20", "--seed", "3", "--shift",
                                  "-4,2.5,1", "--labels", dir.file("b.res"), "--layout", "grid"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(runCli(dir, {"phantom", dir.file("c.data"), "--fibers", "20", "--seed", "3", "--layout", "grid"})
                  .exitCode,
              0);
    FiberSet still, moved;
    ASSERT_TRUE(loadDtiFile(still, dir.file("c.data")).ok());
    ASSERT_TRUE(loadDtiFile(moved, dir.file("b.data")).ok());
    // Point 1 of each fiber is compared. The shift "-4,2.5,1" must read back as x -4, y -2.5 and z
    // +1, each within 0.02.
    for (size_t i = 0; i < 20; ++i) {
        const Vec3& p = still.fibers[i].points[1];
        const Vec3& q = moved.fibers[i].points[1];
        EXPECT_NEAR(q.x - p.x, -4.0f, 0.02f);
        EXPECT_NEAR(q.y - p.y, -2.5f, 0.02f);
        EXPECT_NEAR(q.z - p.z, 1.0f, 0.02f);
    }
    const std::vector<int32_t> labels = labelsOf(dir.file("b.res"), 20);
    // The grid has nine bundles and fiber i is labelled i % 9, so fiber 10 gets label 1 and fiber
    // 19 gets label 1.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(labels[static_cast<size_t>(i)], i % 9);
    EXPECT_NE(test::readText(dir.file("a.data")), test::readText(dir.file("c.data")));

    // A shift with only two components and an unknown layout name must both end with exit code 1
    // and an "error:" line.
    for (const auto& bad : std::vector<std::vector<std::string>>{
             {"phantom", dir.file("x.data"), "--shift", "1,2"}, {"phantom", dir.file("x.data"), "--layout", "ring"}}) {
        const CliRun failed = runCli(dir, bad);
        EXPECT_EQ(failed.exitCode, 1);
        EXPECT_NE(failed.err.find("error:"), std::string::npos);
    }
}

// A target displaced across the grid's 10 mm spacing: the transfer as it
// lies gets bundles wrong, with --auto-align it gets them all; two mirrors
// of the atlas change nothing.
TEST(CliAtlas, AutoAlignRecoversADisplacedTarget) {
    TempDir dir;
    const std::string atlas = dir.file("atlas.data"), atlasRes = dir.file("atlas.res");
    const std::string target = dir.file("target.data"), truth = dir.file("truth.res");
    // The atlas has 270 grid fibers from seed 1. The target has 360 grid fibers from seed 2,
    // shifted by 8,-6,5 and rotated by 2,-2,3. Its true labels go to truth.res.
    ASSERT_EQ(runCli(dir, {"phantom", atlas, "--fibers", "270", "--seed", "1", "--layout", "grid", "--labels",
                           atlasRes}).exitCode, 0);
    ASSERT_EQ(runCli(dir, {"phantom", target, "--fibers", "360", "--seed", "2", "--layout", "grid", "--labels",
                           truth, "--shift", "8,-6,5", "--rotate", "2,-2,3"}).exitCode, 0);
    const std::vector<int32_t> expected = labelsOf(truth, 360);

    // The two y flips cancel each other, so this run must write the same file as the run without
    // --align at the end of the test. An agreement below 0.8 shows that the untreated displacement
    // misleads the transfer.
    const CliRun plain = runCli(dir, {"atlas", target, "--atlas", atlas, "--atlas-labels", atlasRes, "-o",
                                      dir.file("plain.res"), "--align", "flip-y,flip-y"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_LT(agreement(labelsOf(dir.file("plain.res"), 360), expected), 0.8);
    EXPECT_NE(plain.out.find("prototypes: "), std::string::npos);
    EXPECT_NE(plain.out.find("mean distance after alignment: "), std::string::npos);

    const CliRun aligned = runCli(dir, {"atlas", target, "--atlas", atlas, "--atlas-labels", atlasRes, "-o",
                                        dir.file("aligned.res"), "--auto-align"});
    ASSERT_EQ(aligned.exitCode, 0) << aligned.err;
    EXPECT_EQ(agreement(labelsOf(dir.file("aligned.res"), 360), expected), 1.0);
    EXPECT_NE(aligned.out.find("auto-align: mean distance "), std::string::npos);
    // The auto-align line must end with a time in seconds.
    EXPECT_NE(aligned.out.find(" s\n"), std::string::npos);

    // From the atlas as it lies alone: the same bundles here, in fewer
    // evaluations than the best of several starts.
    const CliRun single = runCli(dir, {"atlas", target, "--atlas", atlas, "--atlas-labels", atlasRes, "-o",
                                       dir.file("single.res"), "--auto-align", "--single-start"});
    ASSERT_EQ(single.exitCode, 0) << single.err;
    EXPECT_EQ(agreement(labelsOf(dir.file("single.res"), 360), expected), 1.0);
    // Reads the number just before " evaluations": the text up to the last space before it is cut
    // off and the rest is parsed. For example "... in 84 evaluations" gives 84.
    const auto evaluations = [](const std::string& out) {
        const size_t end = out.find(" evaluations");
        const size_t start = out.rfind(' ', end - 1);
        return std::stoi(out.substr(start + 1, end - start - 1));
    };
    // The single start must need fewer than half the evaluations of the several-start search, for
    // example under 50 against 100.
    EXPECT_LT(evaluations(single.out), evaluations(aligned.out) / 2);

    const CliRun unmirrored = runCli(dir, {"atlas", target, "--atlas", atlas, "--atlas-labels", atlasRes, "-o",
                                           dir.file("again.res")});
    ASSERT_EQ(unmirrored.exitCode, 0);
    EXPECT_EQ(test::readText(dir.file("again.res")), test::readText(dir.file("plain.res")));
}

TEST(CliAtlas, BadInputFailsWithAMessage) {
    TempDir dir;
    const std::string data = dir.file("p.data"), res = dir.file("p.res");
    ASSERT_EQ(runCli(dir, {"phantom", data, "--fibers", "10", "--labels", res}).exitCode, 0);
    ASSERT_EQ(runCli(dir, {"phantom", dir.file("q.data"), "--fibers", "12"}).exitCode, 0);
    // Every line must fail. The first gives no --atlas-labels. The second names an unknown flip
    // axis. The third pairs labels of the 10-fiber phantom with the 12-fiber atlas. The fourth
    // names an atlas file that was never written. The last gives --single-start without
    // --auto-align.
    const std::vector<std::vector<std::string>> cases = {
        {"atlas", data, "--atlas", data, "-o", dir.file("o.res")},
        {"atlas", data, "--atlas", data, "--atlas-labels", res, "-o", dir.file("o.res"), "--align", "flip-w"},
        {"atlas", data, "--atlas", dir.file("q.data"), "--atlas-labels", res, "-o", dir.file("o.res")},
        {"atlas", data, "--atlas", dir.file("none.conf"), "--atlas-labels", res, "-o", dir.file("o.res")},
        {"atlas", data, "--atlas", data, "--atlas-labels", res, "-o", dir.file("o.res"), "--speed", "2"},
        {"atlas", data, "--atlas", data, "--atlas-labels", res, "-o", dir.file("o.res"), "--single-start"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[4]);
        const CliRun r = runCli(dir, args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("error:"), std::string::npos) << r.err;
    }
    // No failing run may leave the output file behind, so the check runs once after all cases.
    EXPECT_FALSE(std::filesystem::exists(dir.file("o.res")));
}

// --reject leaves fibers farther than the distance from every prototype
// unlabelled and says how many; --dense-up-to 0 compares each fiber with
// the prototypes only; bad values fail before any output.
TEST(CliAtlas, RejectionAndTheLinearPath) {
    TempDir dir;
    const std::string atlas = dir.file("atlas.data"), atlasRes = dir.file("atlas.res");
    const std::string target = dir.file("target.data"), truth = dir.file("truth.res");
    // The atlas has 60 fibers and the target 40, both from the default layout's bundles with
    // different seeds. The target's true labels let a full transfer be scored exactly.
    ASSERT_EQ(runCli(dir, {"phantom", atlas, "--fibers", "60", "--seed", "1", "--labels", atlasRes}).exitCode, 0);
    ASSERT_EQ(runCli(dir, {"phantom", target, "--fibers", "40", "--seed", "2", "--labels", truth}).exitCode, 0);
    const std::vector<std::string> base = {"atlas", target, "--atlas", atlas, "--atlas-labels", atlasRes, "-o",
                                           dir.file("out.res")};
    // Each case holds the extra arguments, the text that must appear on standard output and the
    // expected number of -1 labels. A reject distance of 0 leaves all 40 fibers unlabelled. When
    // none is unlabelled, the labels must match the truth exactly.
    const struct Case {
        std::vector<std::string> extra;
        const char* says;
        int unlabelled;
    } cases[] = {
        {{"--reject", "0"}, "rejected: 40 of 40 fibers farther than 0 mm", 40},
        {{"--reject", "1000", "--dense-up-to", "0"}, "rejected: 0 of 40 fibers", 0},
        {{"--dense-up-to", "0"}, "against the prototypes only", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        std::vector<std::string> args = base;
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const CliRun r = runCli(dir, args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        const std::vector<int32_t> labels = labelsOf(dir.file("out.res"), 40);
        EXPECT_EQ(std::count(labels.begin(), labels.end(), -1), c.unlabelled);
        if (c.unlabelled == 0) {
            EXPECT_EQ(agreement(labels, labelsOf(truth, 40)), 1.0);
        }
    }

    // The file left by the last good run is removed, so the check in the loop below sees only what
    // a refused run would write.
    std::filesystem::remove(dir.file("out.res"));
    // Each bad value must be refused with an "error:" message and no output: a negative or
    // non-numeric distance, an empty distance, and a negative or non-numeric size.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"--reject", "-1"}, {"--reject", "far"},
                                               {"--reject", ""}, {"--dense-up-to", "-3"}, {"--dense-up-to", "x"}}) {
        SCOPED_TRACE(bad[0] + " " + bad[1]);
        std::vector<std::string> args = base;
        args.insert(args.end(), bad.begin(), bad.end());
        const CliRun r = runCli(dir, args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("error:"), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.res")));
    }
}

// --auto-align onto other data than the atlas's warns on standard error and
// still writes the result.
TEST(CliAtlas, AutoAlignOntoOtherDataWarns) {
    TempDir dir;
    const std::string atlas = dir.file("atlas.data"), atlasRes = dir.file("atlas.res");
    const std::string target = dir.file("target.data");
    // The atlas uses seed 12 in the default layout, and the target uses seed 13 in the grid
    // layout. Even the best map therefore fits badly, so a warning goes to standard error while
    // the exit code stays 0 and the result is still written.
    ASSERT_EQ(runCli(dir, {"phantom", atlas, "--fibers", "150", "--seed", "12", "--labels", atlasRes}).exitCode, 0);
    ASSERT_EQ(runCli(dir, {"phantom", target, "--fibers", "300", "--seed", "13", "--layout", "grid"}).exitCode, 0);
    const CliRun r = runCli(dir, {"atlas", target, "--atlas", atlas, "--atlas-labels", atlasRes, "-o",
                                  dir.file("out.res"), "--auto-align"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("warning: Auto Align: even the best map"), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir.file("out.res")));
}

}  // namespace
}  // namespace vardel
