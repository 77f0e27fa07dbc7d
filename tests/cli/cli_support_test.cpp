#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cli/cli_support.h"
#include "data/dti_reader.h"
#include "data/fiber_set.h"
#include "io/data_files.h"
#include "io/io_test_support.h"

namespace vardel {
namespace {

using test::TempDir;

const std::string kFive = std::string(VARDEL_FIXTURES) + "/five_fibers.data";

TEST(CliSupport, WritesAChosenSubsetByTheOutputsEnding) {
    FiberSet set;
    ASSERT_TRUE(cli::loadFiberInput(set, kFive).ok());
    TempDir dir;

    // .res: class 0 for the chosen fibers, -1 for the rest, one class.
    const std::string res = dir.file("subset.res");
    ASSERT_TRUE(cli::writeFiberSubset(res, set, {1, 3}).ok());
    FiberSet labelled;
    ASSERT_TRUE(loadDtiFile(labelled, kFive).ok());
    ASSERT_TRUE(readResultFile(res, labelled).ok());
    EXPECT_EQ(labelled.labels, (std::vector<int32_t>{-1, 0, -1, 0, -1}));
    EXPECT_EQ(labelled.classCount, 1);

    // .data: the chosen fibers alone, loadable again.
    const std::string data = dir.file("subset.data");
    ASSERT_TRUE(cli::writeFiberSubset(data, set, {1, 3}).ok());
    FiberSet subset;
    ASSERT_TRUE(cli::loadFiberInput(subset, data).ok());
    ASSERT_EQ(subset.fiberCount(), 2);
    EXPECT_EQ(subset.fibers[0].pointCount, set.fibers[1].pointCount);
    EXPECT_EQ(subset.fibers[1].meanFA, set.fibers[3].meanFA);

    // Any other ending, or an index without a fiber, writes nothing.
    const Outcome other = cli::writeFiberSubset(dir.file("subset.txt"), set, {0});
    EXPECT_FALSE(other.ok());
    EXPECT_FALSE(std::filesystem::exists(dir.file("subset.txt")));
    EXPECT_FALSE(cli::writeFiberSubset(dir.file("bad.res"), set, {7}).ok());
    EXPECT_FALSE(std::filesystem::exists(dir.file("bad.res")));
}

// Options of several values take that many, negative numbers included, and
// an option name where a value belongs is a missing value.
TEST(CliSupport, OptionsWithSeveralValues) {
    const std::map<std::string, int> arity = {{"fa", 2}, {"planes", 3}};
    const cli::ParsedArgs ok =
        cli::parseArgs({"in.data", "--fa", "-0.01", "0.5", "--planes", "1", "2", "3", "-o", "out.res"}, {}, arity);
    ASSERT_FALSE(ok.error) << *ok.error;
    EXPECT_EQ(ok.positional, std::vector<std::string>{"in.data"});
    EXPECT_EQ(ok.lists.at("fa"), (std::vector<std::string>{"-0.01", "0.5"}));
    EXPECT_EQ(ok.lists.at("planes"), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(ok.get("o"), "out.res");

    for (const cli::Args& args : {cli::Args{"in.data", "--fa", "0.5"}, cli::Args{"--fa", "0.5", "-o", "out.res"},
                                  cli::Args{"--planes", "1", "2", "--fa", "0", "1"}}) {
        const cli::ParsedArgs bad = cli::parseArgs(args, {}, arity);
        ASSERT_TRUE(bad.error);
        EXPECT_NE(bad.error->find("values"), std::string::npos) << *bad.error;
    }
}

}  // namespace
}  // namespace vardel
