#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/distance_matrix.h"
#include "data/dti_reader.h"
#include "io/data_files.h"
#include "cli/cli_run.h"
#include "io/io_test_support.h"
#include "common/progress.h"

namespace vardel {
namespace {

using test::fixture;
using test::runCli;
using test::CliRun;
using test::readText;
using test::TempDir;

const std::string kFive = fixture("io_five.data");

// The table written is the one the core computes for the same file.
TEST(CliDistance, WritesTheClosestPointTable) {
    TempDir dir;
    const CliRun r = runCli(dir, {"distance", kFive, "-o", dir.file("five.dm"), "--method", "weighted", "--alpha",
                               "0.5", "--beta", "0.25"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<float> table;
    const Outcome read = readDistanceTable(dir.file("five.dm"), 5, true, table);
    ASSERT_TRUE(read.ok()) << read.message;

    FiberSet set;
    ASSERT_TRUE(loadDtiFile(set, kFive).ok());
    NoProgress progress;
    ASSERT_TRUE(computeDistanceMatrix(set, DistanceMean, 0.0f, 0.0f, progress).ok());
    for (size_t k = 0; k < table.size(); ++k) EXPECT_NEAR(table[k], set.closestPointDistances[k], 5e-7f) << k;
}

// With --dm the loaded table is kept (its largest entry is already 1, so
// renormalising changes nothing) and written back unchanged.
TEST(CliDistance, KeepsALoadedTable) {
    TempDir dir;
    const CliRun r = runCli(dir, {"distance", kFive, "--dm", fixture("io_five.dm"), "-o", dir.file("again.dm")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readText(dir.file("again.dm")), readText(fixture("io_five.dm")));
}

TEST(CliEmbedAndExport, WriteReadableFiles) {
    TempDir dir;
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"embed", kFive, "-o", dir.file("five.mds")},
             {"embed", kFive, "--dm", fixture("io_five.dm"), "-o", dir.file("fromdm.mds")},
             {"export", kFive, "-o", dir.file("five.hhr")}}) {
        const CliRun r = runCli(dir, args);
        EXPECT_EQ(r.exitCode, 0) << args[0] << ": " << r.err;
    }
    for (const char* name : {"five.mds", "fromdm.mds"}) {
        std::vector<Point2> points;
        const Outcome o = readEmbeddingPoints(dir.file(name), 5, points);
        EXPECT_TRUE(o.ok()) << o.message;
    }
    FiberSet set;
    ASSERT_TRUE(loadDtiFile(set, kFive).ok());
    std::vector<Fiber> fibers;
    ASSERT_TRUE(readFiberExportFile(dir.file("five.hhr"), fibers).ok());
    ASSERT_EQ(fibers.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(fibers[i].meanFA, set.fibers[i].meanFA);
        ASSERT_EQ(fibers[i].points.size(), set.fibers[i].points.size());
        EXPECT_EQ(fibers[i].points.back().y, set.fibers[i].points.back().y);  // as held: y negated
    }
}

TEST(CliDataFiles, BadInputFailsWithAMessage) {
    TempDir dir;
    const std::string out = dir.file("out.dm");
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {"missing input", {"distance", dir.file("none.data"), "-o", out}, "Cannot open"},
        {"no output", {"distance", kFive}, "usage: vardel-cli distance"},
        {"unknown method", {"distance", kFive, "-o", out, "--method", "median"}, "unknown method \"median\""},
        {"bad alpha", {"distance", kFive, "-o", out, "--alpha", "x"}, "--alpha needs a number"},
        {"unknown option", {"embed", kFive, "-o", out, "--seed", "3"}, "unknown option --seed"},
        {"table for other fibers", {"embed", kFive, "--dm", fixture("io_truncated.dm"), "-o", out}, "ends early"},
        {"input not a fiber file", {"export", fixture("io_five.res"), "-o", out}, "io_five.res"},
        {"unwritable output", {"export", kFive, "-o", dir.file("no/folder/x.hhr")}, "Cannot write"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = runCli(dir, c.args);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

// .data -> .trk -> .tck -> .trx -> .data: the last file loads as the first
// (its y rule undone and done again), every step's count printed; info
// reads each format.
TEST(CliConvert, ConvertsBetweenEveryFiberFormat) {
    TempDir dir;
    std::string from = kFive;
    for (const char* name : {"a.trk", "b.tck", "c.trx", "d.data"}) {
        SCOPED_TRACE(name);
        const CliRun r = runCli(dir, {"convert", from, dir.file(name)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, dir.file(name) + ": 5 fibers\n");
        const CliRun info = runCli(dir, {"info", dir.file(name)});
        ASSERT_EQ(info.exitCode, 0) << info.err;
        EXPECT_NE(info.out.find("fibers: 5\n"), std::string::npos) << info.out;
        from = dir.file(name);
    }
    FiberSet original, converted;
    ASSERT_TRUE(loadDtiFile(original, kFive).ok());
    ASSERT_TRUE(loadDtiFile(converted, from).ok());
    ASSERT_EQ(converted.vertexArray.size(), original.vertexArray.size());
    for (size_t k = 0; k < original.vertexArray.size(); ++k)
        EXPECT_NEAR(converted.vertexArray[k], original.vertexArray[k], 1e-5) << k;
    EXPECT_NE(readText(from).find("\n1.5 -2 2\n"), std::string::npos) << "y keeps its sign in the .data file";

    const CliRun trx = runCli(dir, {"info", dir.file("c.trx")});
    EXPECT_NE(trx.out.find("voxel to RAS+ mm: [1 0 0 0] [0 1 0 0] [0 0 1 0]"), std::string::npos) << trx.out;
}

TEST(CliConvert, RefusesOptionsThatDoNotApply) {
    TempDir dir;
    const std::string out = dir.file("out.trk");
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {"tensors for a .data file", {"convert", kFive, out, "--tensor", dir.file("t.nii")},
         "a tensor image applies to .trk, .tck and .trx input"},
        {"an order without an image", {"convert", kFive, out, "--tensor-order", "fsl"}, "needs --tensor IMAGE"},
        {"an unknown order", {"convert", kFive, out, "--tensor", "t.nii", "--tensor-order", "dipy"},
         "--tensor-order is fsl"},
        {"classes as output", {"convert", kFive, dir.file("out.res")}, "must end in .data, .trk, .tck or .trx"},
        {"an unknown ending", {"convert", kFive, dir.file("out.vtk")}, "must end in .res (classes) or .data"},
        {"one file only", {"convert", kFive}, "usage: vardel-cli convert IN OUT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = runCli(dir, c.args);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

// The shipped sample, when present, goes through the same path.
TEST(CliDistance, ReadsTheSampleDataSet) {
    const std::string sample = std::string(VARDEL_SOURCE_DIR) + "/samples/phantom_small.data";
    if (!std::filesystem::exists(sample)) GTEST_SKIP() << "no sample data set";
    TempDir dir;
    const CliRun r = runCli(dir, {"distance", sample, "-o", dir.file("s.dm")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    FiberSet set;
    ASSERT_TRUE(loadDtiFile(set, sample).ok());
    std::vector<float> table;
    EXPECT_TRUE(readDistanceTable(dir.file("s.dm"), set.fiberCount(), true, table).ok());
}

}  // namespace
// A hostile embedding or table ends the subcommand with a message and the
// failure exit code, never with a crash (k-means on a NaN point used to
// write out of bounds), and writes nothing.
TEST(CliClustering, InputThatIsNotFiniteFailsWithAMessage) {
    TempDir dir;
    const std::string out = dir.file("out.res");
    const std::string nanMds = dir.write("nan.mds", "MDS\n5\n0.125 -0.25\nnan 0.5\n-3 0\n0.0625 0.875\n10 -10\n");
    const std::string farMds = dir.write("far.mds", "MDS\n5\n0.125 -0.25\n1.25e37 0.5\n-3 0\n0.0625 0.875\n10 -10\n");
    std::string hugeTable = "DM\n5\nSPACE\n";
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) hugeTable += (i == j ? "0" : "2e38") + std::string(j == 4 ? "\n" : "\t");
    const std::string hugeDm = dir.write("huge.dm", hugeTable);
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {"k-means, NaN point", {"kmeans", kFive, "--mds", nanMds, "-k", "3", "-o", out, "--seed", "8"},
         "line 4: \"nan\" is not a finite number (expected x of point 1)"},
        {"k-means, far-out point", {"kmeans", kFive, "--mds", farMds, "-k", "3", "-o", out, "--seed", "8"},
         "K-means cannot use the embedding: the embedding point of fiber 1 is (1.25e+37, 0.5), too far out"},
        {"mean shift, NaN radius", {"meanshift", kFive, "--mds", fixture("io_five.mds"), "-r", "nan", "-o", out},
         "Mean shift needs a finite window radius"},
        {"linkage, overflowing mean", {"linkage", kFive, "--level", "1", "-o", out, "--dm", hugeDm},
         "The distance matrix cannot be used for single linkage: its entry [0][1] is inf"},
        {"embedding, overflowing mean", {"embed", kFive, "-o", dir.file("out.mds"), "--dm", hugeDm},
         "The distance matrix cannot be used for the embedding: its entry [0][1] is inf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = runCli(dir, c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(out));
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.mds")));
    }
}

}  // namespace vardel
