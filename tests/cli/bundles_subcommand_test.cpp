// vardel-cli bundles, and the graph modes of propagate and linkage, as a
// user runs them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/quick_bundles.h"
#include "cli/cli_run.h"
#include "common/progress.h"
#include "data/dti_reader.h"
#include "data/fiber_set.h"
#include "io/data_files.h"
#include "io/io_test_support.h"
#include "io/tractogram_files.h"

namespace vardel {
namespace {

using test::CliRun;
using test::runCli;
using test::TempDir;

// Each test gets a fresh temporary directory with a 120-fiber, 24-point phantom written by the CLI
// and loaded into set_. CLI output can then be compared with direct calls on exactly the same
// fibers.
class BundlesCli : public ::testing::Test {
protected:
    void SetUp() override {
        data_ = dir_.file("fibers.data");
        const CliRun r = runCli(dir_, {"phantom", data_, "--fibers", "120", "--points", "24", "--seed", "9"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ASSERT_TRUE(loadDtiFile(set_, data_).ok());
    }

    TempDir dir_;
    std::string data_;
    FiberSet set_;
};

// The classes are the groups the core makes of the same fibers; the
// centroids file holds one streamline of K points per group, in group
// order, with its member count.
TEST_F(BundlesCli, WritesTheGroupsAndTheirCentroids) {
    // The CLI groups with threshold 4 and writes 8-point centroids. The core call below uses the
    // same two values, so both results must agree.
    const CliRun r = runCli(dir_, {"bundles", data_, "--threshold", "4", "--points", "8", "-o", dir_.file("g.res"),
                                   "--centroids", dir_.file("c.trx")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    QuickBundlesOptions o;
    o.threshold = 4.0f;
    StreamlineGroups groups;
    NoProgress progress;
    ASSERT_TRUE(reduceFibers(set_, o, 8, progress, groups).ok());
    // More than 4 groups keeps the comparison from passing on a trivial grouping.
    ASSERT_GT(groups.groupCount(), 4);
    EXPECT_NE(r.out.find("120 fibers in " + std::to_string(groups.groupCount()) + " groups"), std::string::npos) << r.out;

    FiberSet read;
    read.fibers.resize(120);
    ASSERT_TRUE(readResultFile(dir_.file("g.res"), read).ok());
    EXPECT_EQ(read.labels, groups.groupOf);
    EXPECT_EQ(read.classCount, groups.groupCount());

    Tractogram centroids;
    ASSERT_TRUE(readTractogramFile(dir_.file("c.trx"), centroids).ok());
    ASSERT_EQ(centroids.streamlineCount(), static_cast<size_t>(groups.groupCount()));
    // The positions of all centroids are stored flat in group order. With G groups of 8 points
    // each, that gives G × 8 positions, each compared exactly.
    ASSERT_EQ(centroids.positions.size(), groups.centroids.size());
    for (size_t v = 0; v < groups.centroids.size(); ++v) EXPECT_EQ(centroids.positions[v], groups.centroids[v]) << v;
    // There must be exactly one per-streamline field, member_count. For group g its value is the
    // size of that group's member list, stored as a float.
    ASSERT_EQ(centroids.streamlineData.size(), 1u);
    EXPECT_EQ(centroids.streamlineData[0].name, "member_count");
    for (int g = 0; g < groups.groupCount(); ++g)
        EXPECT_EQ(centroids.streamlineData[0].value(static_cast<size_t>(g), 0),
                  static_cast<float>(groups.membersOf(g).size()));
}

TEST_F(BundlesCli, RefusesBadArgumentsBeforeWritingAnything) {
    const std::string out = dir_.file("out.res");
    // Each case must exit non-zero, print its message and leave out.res absent. "--coarser 5,10"
    // rises away from the threshold 5 instead of falling towards it. A centroids path ending in
    // .data is not a tractography file.
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {"no threshold", {"bundles", data_, "-o", out}, "usage: vardel-cli bundles"},
        {"zero threshold", {"bundles", data_, "--threshold", "0", "-o", out}, "--threshold needs a distance"},
        {"threshold not a number", {"bundles", data_, "--threshold", "far", "-o", out}, "--threshold needs a distance"},
        {"one point", {"bundles", data_, "--threshold", "5", "--points", "1", "-o", out}, "--points needs"},
        {"coarser not numbers", {"bundles", data_, "--threshold", "5", "--coarser", "a,b", "-o", out}, "--coarser needs"},
        {"coarser not falling", {"bundles", data_, "--threshold", "5", "--coarser", "5,10", "-o", out},
         "must fall towards the finest"},
        {"centroids as fiber text", {"bundles", data_, "--threshold", "5", "-o", out, "--centroids", dir_.file("c.data")},
         "tractography file"},
        {"unknown option", {"bundles", data_, "--threshold", "5", "-o", out, "--k", "3"}, "unknown option --k"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = runCli(dir_, c.args);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

// Which mode ran is printed; auto takes the graph above --dense-up-to; the
// graph's options are checked.
TEST_F(BundlesCli, PropagateAndLinkageSayWhetherTheyRanOnTheGraph) {
    // Fibers 0 to 4 are seeded with classes 0 to 4, and the other 115 fibers are unlabelled (-1).
    // The seed file declares 5 classes.
    std::vector<int32_t> seeds(120, -1);
    for (int i = 0; i < 5; ++i) seeds[static_cast<size_t>(i)] = i;
    const std::string seedFile = dir_.file("seeds.res");
    ASSERT_TRUE(writeResultFile(seedFile, seeds, 5).ok());
    const std::string out = dir_.file("out.res");
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string says;
    } ran[] = {
        {"propagate, default", {"propagate", data_, "--labels", seedFile, "-o", out}, "on the full distance matrix"},
        {"propagate, graph", {"propagate", data_, "--labels", seedFile, "-o", out, "--graph", "knn", "--k", "5"},
         "on the k-nearest-neighbour graph (k = 5, "},
        {"propagate, auto above the limit", {"propagate", data_, "--labels", seedFile, "-o", out, "--dense-up-to", "100"},
         "on the k-nearest-neighbour graph (k = 12, "},
        {"propagate, auto below the limit", {"propagate", data_, "--labels", seedFile, "-o", out, "--dense-up-to", "120"},
         "on the full distance matrix"},
        {"linkage, graph", {"linkage", data_, "--level", "3", "-o", out, "--graph", "knn", "--method", "max"},
         "(level 3, on the k-nearest-neighbour graph (k = 12, "},
    };
    for (const auto& c : ran) {
        SCOPED_TRACE(c.name);
        const CliRun r = runCli(dir_, c.args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        // The output is removed after each run, so the refused cases below can check that nothing
        // was written.
        std::filesystem::remove(out);
    }
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string says;
    } refused[] = {
        {"unknown mode", {"propagate", data_, "--labels", seedFile, "-o", out, "--graph", "sparse"},
         "--graph is auto, dense or knn"},
        {"no neighbours", {"propagate", data_, "--labels", seedFile, "-o", out, "--graph", "knn", "--k", "0"},
         "--k needs a whole number of 1 or more"},
        {"a table with the graph", {"propagate", data_, "--labels", seedFile, "-o", out, "--graph", "knn", "--dm", out},
         "does not go with --graph knn"},
        {"weighted on the graph", {"linkage", data_, "--level", "2", "-o", out, "--graph", "knn", "--method", "weighted"},
         "weighted needs the full distance matrix"},
        {"no seeds", {"propagate", data_, "--labels", dir_.file("none.res"), "-o", out}, "none.res"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const CliRun r = runCli(dir_, c.args);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

// The generator of the whole-brain benchmarks, as a file for other tools.
TEST(CliWholeBrainPhantom, WritesStreamlinesAndTheirBundles) {
    // Generates 500 streamlines of 10 points each in 7 bundles, with a stray setting of 0.2 and
    // seed 4. Labels are written alongside.
    TempDir dir;
    const std::vector<std::string> args = {"phantom", dir.file("w.tck"), "--layout", "whole-brain", "--fibers", "500",
                                           "--points", "10", "--bundles", "7", "--stray", "0.2", "--seed", "4",
                                           "--labels", dir.file("w.res")};
    const CliRun r = runCli(dir, args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Tractogram t;
    ASSERT_TRUE(readTractogramFile(dir.file("w.tck"), t).ok());
    ASSERT_EQ(t.streamlineCount(), 500u);
    for (size_t s = 0; s < 500; ++s) EXPECT_EQ(t.pointsOf(s), 10u);
    FiberSet labels;
    labels.fibers.resize(500);
    ASSERT_TRUE(readResultFile(dir.file("w.res"), labels).ok());
    EXPECT_EQ(labels.classCount, 7);
    // Labels must lie between -1 and 6, where -1 marks a stray. The bounds of 50 to 150 strays
    // bracket 100, a fifth of 500.
    int stray = 0;
    for (const int32_t l : labels.labels) {
        EXPECT_GE(l, -1);
        EXPECT_LT(l, 7);
        stray += l == -1;
    }
    EXPECT_GT(stray, 50);
    EXPECT_LT(stray, 150);
    const std::string first = test::readText(dir.file("w.tck"));
    // A second run with the same arguments must rewrite a byte-identical file.
    ASSERT_EQ(runCli(dir, args).exitCode, 0);
    EXPECT_EQ(test::readText(dir.file("w.tck")), first);  // the same seed, the same streamlines

    // The whole-brain layout is refused for a .data path. The message must name the accepted
    // tractography extensions.
    const CliRun text = runCli(dir, {"phantom", dir.file("w.data"), "--layout", "whole-brain"});
    EXPECT_NE(text.exitCode, 0);
    EXPECT_NE(text.err.find(".trk, .tck or .trx"), std::string::npos) << text.err;
}

}  // namespace
}  // namespace vardel
