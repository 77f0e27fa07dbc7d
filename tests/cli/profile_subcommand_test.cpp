// vardel-cli profile as a user runs it, and its profiles against DIPY's
// afq_profile on curved, noisy bundles sampled in an oblique FA image.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/tract_profile.h"
#include "analysis/tract_profile_chart.h"
#include "cli/cli_run.h"
#include "data/dti_reader.h"
#include "io/data_files.h"
#include "io/json_value.h"
#include "io/tract_profile_file.h"
#include "support/read_png.h"

namespace vardel {
namespace {

using test::CliRun;
using test::fixture;
using test::quoted;
using test::readText;
using test::runCli;
using test::TempDir;

const std::string kFive = fixture("io_five.data");

// One CSV row.
struct Row {
    int classId = 0;
    std::string name;
    int node = 0;
    double mean = 0, sd = 0;
    int fibers = 0;
};

// The rows of a profile CSV (names without commas), after checking its
// header.
std::vector<Row> readRows(const std::string& path) {
    std::istringstream in(readText(path));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "class,name,node,mean,sd,fibers");
    std::vector<Row> rows;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) f.push_back(cell);
        if (f.size() != 6) {
            ADD_FAILURE() << "row " << line;
            continue;
        }
        rows.push_back({std::stoi(f[0]), f[1], std::stoi(f[2]), std::strtod(f[3].c_str(), nullptr),
                        std::strtod(f[4].c_str(), nullptr), std::stoi(f[5])});
    }
    return rows;
}

TEST(CliProfile, WritesTheProfilesOfTheClassesAsCsvAndChart) {
    TempDir dir;
    const std::string csv = dir.file("five.csv"), png = dir.file("five.png");
    const CliRun r = runCli(dir, {"profile", kFive, "--labels", fixture("io_five.res"), "--nodes", "12", "-o", csv,
                                  "--png", png});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Class 0: 2 fibers"), std::string::npos) << r.out;

    // The same profiles made in this process: the CLI writes what the core
    // computes, and the chart is theirs.
    FiberSet set;
    ASSERT_TRUE(loadDtiFile(set, kFive).ok());
    ASSERT_TRUE(readResultFile(fixture("io_five.res"), set).ok());
    TractProfiles expected;
    NoProgress progress;
    ASSERT_TRUE(computeTractProfiles(set, classGroups(set), {nullptr, "FA"}, 12, progress, expected).ok());
    const std::string mine = dir.file("mine.csv");
    ASSERT_TRUE(writeTractProfileCsv(mine, expected).ok());
    EXPECT_EQ(readText(csv), readText(mine));

    const std::vector<Row> rows = readRows(csv);
    ASSERT_EQ(rows.size(), 3u * 12);  // classes 0, 1 and 2 of io_five.res
    EXPECT_EQ(rows[0].name, "Class 0");
    EXPECT_EQ(rows[11].node, 11);
    EXPECT_EQ(rows[12].classId, 1);
    for (const Row& row : rows) {
        EXPECT_TRUE(std::isfinite(row.mean) && row.mean > 0 && row.mean < 1) << row.classId << " " << row.node;
        EXPECT_GE(row.sd, 0.0);
    }

    const cv::Mat chart = test::readPng(png);
    ASSERT_FALSE(chart.empty()) << "the chart does not decode";
    EXPECT_EQ(chart.cols, kProfileChartWidth);
    EXPECT_EQ(cv::norm(chart, makeTractProfileImage(expected), cv::NORM_INF), 0.0);
}

TEST(CliProfile, RefusesBadArgumentsAndFibersWithoutFa) {
    TempDir dir;
    const std::string csv = dir.file("out.csv");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {"one node", {"profile", kFive, "--nodes", "1", "-o", csv}, "--nodes takes a whole number from 2"},
        {"a chart that is no PNG", {"profile", kFive, "-o", csv, "--png", dir.file("c.jpg")}, ".png"},
        {"no output", {"profile", kFive}, "usage"},
        {"an unknown option", {"profile", kFive, "-o", csv, "--colour", "red"}, "unknown option --colour"},
        {"a missing image", {"profile", kFive, "-o", csv, "--image", dir.file("none.nii.gz")}, "none.nii.gz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = runCli(dir, c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(csv));
    }

    // A tractogram keeps no FA of its own: refused unless an image is given.
    const std::string tck = dir.file("five.tck");
    ASSERT_EQ(runCli(dir, {"convert", kFive, tck}).exitCode, 0);
    const CliRun bare = runCli(dir, {"profile", tck, "-o", csv});
    EXPECT_EQ(bare.exitCode, 1);
    EXPECT_NE(bare.err.find("keeps no FA of its own"), std::string::npos) << bare.err;
    EXPECT_FALSE(std::filesystem::exists(csv));

    const CliRun help = runCli(dir, {"profile", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("sd: the weighted standard deviation"), std::string::npos) << help.out;
}

// Runs the DIPY reference script; its exit status (3: DIPY missing).
int runReference(const TempDir& dir, const std::vector<int>& nodeCounts) {
    std::string command = quoted(VARDEL_REFERENCE_PYTHON);
    command.append(" ").append(quoted(std::string(VARDEL_SOURCE_DIR) + "/tests/analysis/dipy_profile_reference.py"));
    command.append(" make ").append(quoted(dir.file("")));
    for (int n : nodeCounts) command.append(" ").append(std::to_string(n));
    command.append(" >").append(quoted(dir.file("reference.out"))).append(" 2>").append(quoted(dir.file("reference.err")));
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Profiles of the same image, bundles and node counts agree with DIPY's
// afq_profile (oriented by each class's first fiber, gaussian_weights) to
// float rounding, node by node; the SD with the weighted SD of DIPY's values
// and weights.
TEST(CliProfile, AgreesWithDipysAfqProfile) {
    TempDir dir;
    const std::vector<int> nodeCounts{100, 37};
    const int status = runReference(dir, nodeCounts);
    if (status == 3) GTEST_SKIP() << "DIPY is not installed (Debian: python3-dipy); the profiles are not compared with it";
    ASSERT_EQ(status, 0) << readText(dir.file("reference.err"));
    std::string error;
    const auto expected = parseJson(readText(dir.file("expected.json")), error);
    ASSERT_TRUE(expected) << error;
    // The bundles are made so that DIPY's orientation by closest course and
    // ours by nearest start agree; were they not, the comparison would not
    // hold.
    ASSERT_TRUE(expected->find("orientation_agrees")->boolean);

    double largest = 0.0;
    for (int n : nodeCounts) {
        SCOPED_TRACE(n);
        const std::string csv = dir.file("profiles" + std::to_string(n) + ".csv");
        const CliRun r = runCli(dir, {"profile", dir.file("bundles.tck"), "--labels", dir.file("labels.res"), "--image",
                                      dir.file("fa.nii.gz"), "--nodes", std::to_string(n), "-o", csv});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const JsonValue* classes = expected->find("nodes")->find(std::to_string(n));
        ASSERT_TRUE(classes);
        std::map<int, std::vector<Row>> byClass;
        for (const Row& row : readRows(csv)) byClass[row.classId].push_back(row);
        ASSERT_EQ(byClass.size(), classes->members.size());
        for (const JsonMember& c : classes->members) {
            SCOPED_TRACE("class " + c.key);
            const std::vector<Row>& rows = byClass[std::stoi(c.key)];
            const JsonValue& mean = *c.value.find("mean");
            const JsonValue& sd = *c.value.find("sd");
            ASSERT_EQ(rows.size(), static_cast<size_t>(n));
            ASSERT_EQ(mean.items.size(), static_cast<size_t>(n));
            EXPECT_EQ(rows[0].fibers, static_cast<int>(c.value.find("fibers")->number));
            for (size_t k = 0; k < rows.size(); ++k) {
                EXPECT_NEAR(rows[k].mean, mean.items[k].number, 2e-6) << "node " << k;
                EXPECT_NEAR(rows[k].sd, sd.items[k].number, 2e-6) << "node " << k;
                largest = std::max(largest, std::fabs(rows[k].mean - mean.items[k].number));
            }
        }
    }
    RecordProperty("largest_mean_difference", std::to_string(largest));
}

}  // namespace
}  // namespace vardel
