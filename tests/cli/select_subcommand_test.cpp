#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "data/dti_reader.h"
#include "io/data_files.h"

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
    const float p[3] = {x, y, z};
    std::vector<std::string> args{"--box"};
    for (int a = 0; a < 3; ++a) args.push_back(std::to_string((p[a] - set.center[a]) * set.scale));
    args.push_back(std::to_string(half * set.scale));
    return args;
}

std::vector<std::string> command(std::vector<std::string> boxes, const std::string& out) {
    std::vector<std::string> args{"select", kFive};
    args.insert(args.end(), boxes.begin(), boxes.end());
    args.insert(args.end(), {"-o", out});
    return args;
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class CliSelect : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(loadDtiFile(set, kFive).ok()); }

    // Labels of a written result file, read over a copy of the set.
    std::vector<int32_t> resultLabels(const std::string& path, int32_t& classCount) {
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
        const std::string out = dir.file("chosen.res");
        const CliRun r = runCli(dir, command(c.boxes, out));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        int32_t classCount = -1;
        EXPECT_EQ(resultLabels(out, classCount), c.labels);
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
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

}  // namespace
}  // namespace vardel
