// The analysis subcommands on group representatives
// (--representatives-above, --reduce-threshold), as a user runs them: the
// groups are those `vardel-cli bundles` writes at the same threshold, and
// every member of a group leaves with its representative's result.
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

// Makes a 200-fiber phantom, groups its fibers with `bundles` at threshold 2, and embeds every
// fiber once, so every test shares the same group labels and embedding.
class RepresentativesCli : public ::testing::Test {
protected:
    void SetUp() override {
        data_ = dir_.file("fibers.data");
        ASSERT_EQ(runCli(dir_, {"phantom", data_, "--fibers", "200", "--seed", "3"}).exitCode, 0);
        const CliRun b = runCli(dir_, {"bundles", data_, "--threshold", "2", "-o", dir_.file("groups.res")});
        ASSERT_EQ(b.exitCode, 0) << b.err;
        groups_ = labelsOf("groups.res");
        // The group count is the largest group label plus one.
        for (const int32_t g : groups_) groupCount_ = std::max(groupCount_, g + 1);
        // More than 10 groups and fewer than 200 make the reduction real: groups merge fibers, yet
        // there are enough of them for every analysis to run on.
        ASSERT_GT(groupCount_, 10);
        ASSERT_LT(groupCount_, 200);
        const CliRun e = runCli(dir_, {"embed", data_, "-o", dir_.file("all.mds")});
        ASSERT_EQ(e.exitCode, 0) << e.err;
    }

    // Reloads the fibers on each call, so every result file is read against a fresh set of 200.
    std::vector<int32_t> labelsOf(const std::string& name) {
        FiberSet set;
        EXPECT_TRUE(loadDtiFile(set, data_).ok());
        EXPECT_TRUE(readResultFile(dir_.file(name), set).ok()) << name;
        return set.labels;
    }

    // The line the tool prints when it works on representatives; the count must equal the groups
    // found in SetUp.
    std::string ranOn() const {
        return "ran on " + std::to_string(groupCount_) + " representatives of 200 fibers";
    }

    TempDir dir_;
    std::string data_;
    std::vector<int32_t> groups_;
    int groupCount_ = 0;
};

TEST_F(RepresentativesCli, EachAnalysisRunsOnTheGroupsAndLabelsWholeGroups) {
    // Seeds for propagate: one fiber of class 0, one of class 1.
    std::vector<int32_t> seeds(200, -1);
    seeds[0] = 0;
    seeds[199] = 1;
    ASSERT_TRUE(writeResultFile(dir_.file("seeds.res"), seeds, 2).ok());
    // The limit of 100 is below 200 fibers, so reduction applies. A threshold of 2 matches the
    // `bundles` run, so the representatives stand for exactly the groups in groups_.
    const std::vector<std::string> reduce = {"--representatives-above", "100", "--reduce-threshold", "2"};
    struct Case {
        std::vector<std::string> args;
        const char* out;
    };
    const Case cases[] = {
        {{"kmeans", data_, "--mds", dir_.file("all.mds"), "-k", "4", "--seed", "2"}, "kmeans.res"},
        {{"meanshift", data_, "--mds", dir_.file("all.mds"), "-r", "0.01"}, "meanshift.res"},
        {{"linkage", data_, "--level", "3"}, "linkage.res"},
        {{"propagate", data_, "--labels", dir_.file("seeds.res")}, "propagate.res"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), reduce.begin(), reduce.end());
        args.insert(args.end(), {"-o", dir_.file(c.out)});
        const CliRun r = runCli(dir_, args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find(ranOn()), std::string::npos) << r.out;
        const std::vector<int32_t> labels = labelsOf(c.out);
        // -2 marks a group whose label has not yet been seen; it cannot be confused with -1, the
        // unlabelled value.
        std::vector<int32_t> ofGroup(static_cast<size_t>(groupCount_), -2);
        for (size_t i = 0; i < labels.size(); ++i) {
            EXPECT_NE(labels[i], -1) << "fiber " << i;
            // Seed fibers must keep their seed label, so they are checked against it and left out
            // of the group rule.
            if (std::string(c.out) == "propagate.res" && seeds[i] != -1) {
                EXPECT_EQ(labels[i], seeds[i]);
                continue;
            }
            // The first member of each group fixes the label that every later member must share.
            int32_t& seen = ofGroup[static_cast<size_t>(groups_[i])];
            if (seen == -2) seen = labels[i];
            EXPECT_EQ(labels[i], seen) << "fiber " << i << " of group " << groups_[i];
        }
    }
}

TEST_F(RepresentativesCli, EmbedAndDistanceWriteTheRepresentativesResults) {
    // A limit of 0 forces reduction whatever the fiber count.
    const CliRun e = runCli(dir_, {"embed", data_, "-o", dir_.file("reps.mds"), "--representatives-above", "0",
                                   "--reduce-threshold", "2"});
    ASSERT_EQ(e.exitCode, 0) << e.err;
    EXPECT_NE(e.out.find(ranOn()), std::string::npos) << e.out;
    std::vector<Point2> points;
    // The embedding holds 200 points, one per fiber; every member of a group must carry exactly
    // its group's first point.
    ASSERT_TRUE(readEmbeddingPoints(dir_.file("reps.mds"), 200, points).ok());
    std::vector<int> firstOf(static_cast<size_t>(groupCount_), -1);
    for (size_t i = 0; i < points.size(); ++i) {
        int& first = firstOf[static_cast<size_t>(groups_[i])];
        if (first < 0) first = static_cast<int>(i);
        EXPECT_EQ(points[i].x, points[static_cast<size_t>(first)].x);
        EXPECT_EQ(points[i].y, points[static_cast<size_t>(first)].y);
    }

    const CliRun d = runCli(dir_, {"distance", data_, "-o", dir_.file("reps.dm"), "--representatives-above", "0",
                                   "--reduce-threshold", "2"});
    ASSERT_EQ(d.exitCode, 0) << d.err;
    EXPECT_NE(d.out.find(ranOn()), std::string::npos) << d.out;
    std::vector<float> table;
    // The distance table holds one row per representative, groupCount_ of them, not one per fiber.
    EXPECT_TRUE(readDistanceTable(dir_.file("reps.dm"), groupCount_, true, table).ok());
}

// Below the limit (or without one, where the tables fit) nothing is grouped.
TEST_F(RepresentativesCli, BelowTheLimitRunsOnEveryFiber) {
    // Runs once with no limit and once with a limit of 200, which 200 fibers do not exceed; both
    // must use the full matrix and never mention representatives.
    for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"--representatives-above", "200"}}) {
        std::vector<std::string> args = {"linkage", data_, "--level", "3", "-o", dir_.file("l.res")};
        args.insert(args.end(), extra.begin(), extra.end());
        const CliRun r = runCli(dir_, args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("on the full distance matrix"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("representatives"), std::string::npos) << r.out;
    }
}

TEST_F(RepresentativesCli, RefusesBadValuesAndOptionsThatDoNotGoTogether) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"embed", data_, "-o", dir_.file("x.mds"), "--representatives-above", "-1"},
         "--representatives-above needs a whole number of 0 or more"},
        {{"kmeans", data_, "--mds", dir_.file("all.mds"), "-k", "3", "-o", dir_.file("x.res"),
          "--reduce-threshold", "0"},
         "--reduce-threshold needs a distance in millimetres above 0"},
        {{"distance", data_, "-o", dir_.file("x.dm"), "--dm", dir_.file("x.dm"), "--representatives-above", "5"},
         "does not go with --representatives-above"},
        {{"propagate", data_, "--labels", dir_.file("groups.res"), "-o", dir_.file("x.res"), "--graph", "knn",
          "--representatives-above", "5"},
         "does not go with --graph knn or --dm"},
        {{"linkage", data_, "--level", "150", "-o", dir_.file("x.res"), "--representatives-above", "5",
          "--reduce-threshold", "2"},
         "needs more than the"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const CliRun r = runCli(dir_, c.args);
        // Only a nonzero exit code is required here, along with the message.
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Only x.res is checked for existence.
        EXPECT_FALSE(std::filesystem::exists(dir_.file("x.res")));
    }
}

}  // namespace
}  // namespace vardel
