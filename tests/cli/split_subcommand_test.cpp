/*
 * Runs the split subcommand, which writes one tractogram per class into the folder given by -o,
 * and checks each file it makes by name and streamline count. Without --labels each input file is
 * a class named after it. With a result file, the classes come from its labels and their names
 * from its sidecar. streamlinesIn reads a file back through readTractogramFile, and filesIn lists
 * a folder's entries.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "io/data_files.h"
#include "io/io_test_support.h"
#include "io/tractogram_fiber_files.h"
#include "io/tractogram_files.h"

namespace vardel {
namespace {

using test::CliRun;
using test::runCli;
using test::TempDir;

// A failed read is recorded as a test failure, and the count of whatever was read is still
// returned.
size_t streamlinesIn(const std::string& path) {
    Tractogram t;
    const Outcome o = readTractogramFile(path, t);
    EXPECT_TRUE(o.ok()) << o.message;
    return t.streamlineCount();
}

// Collects every entry's name, subfolders included; the set makes the comparison independent of
// order.
std::set<std::string> filesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

using Bundles = test::BundleFiles;

// Several inputs without labels: a file per input, named after it, in the
// chosen format (else the first input's).
TEST(CliSplit, EachInputIsAClass) {
    const Bundles b;
    // An empty format adds no --format option, so the ending follows the first input, .trk here.
    for (const auto& [format, ending] : {std::pair{"", ".trk"}, {"tck", ".tck"}, {"trx", ".trx"}}) {
        SCOPED_TRACE(ending);
        const std::string out = b.dir.file(std::string("out") + ending);
        std::vector<std::string> args{"split", b.af, b.cst, b.uf, "-o", out};
        if (*format) args.insert(args.end(), {"--format", format});
        const CliRun r = runCli(b.dir, args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string af = std::string("AF_L") + ending, cst = std::string("CST_R") + ending,
                          uf = std::string("UF") + ending;
        EXPECT_EQ(filesIn(out), (std::set<std::string>{af, cst, uf}));
        EXPECT_EQ(streamlinesIn(out + "/" + af), 2u);
        EXPECT_EQ(streamlinesIn(out + "/" + cst), 1u);
        EXPECT_EQ(streamlinesIn(out + "/" + uf), 2u);
        // stdout gives each written path with its fiber count.
        EXPECT_NE(r.out.find(out + "/" + cst + ": 1 fibers"), std::string::npos) << r.out;
    }
}

// With labels the classes come from the result file, named as its sidecar
// names them (else "Class N"); fibers without a class are left out and
// counted.
TEST(CliSplit, LabelsGiveTheClasses) {
    const TempDir dir;
    const std::string data = dir.file("in.data"), labels = dir.file("in.res");
    ASSERT_EQ(runCli(dir, {"phantom", data, "--fibers", "30", "--points", "8"}).exitCode, 0);
    std::vector<int32_t> classes(30);
    // Fibers 0..2 get -1, and the rest alternate by parity: of 3..29, the 13 even ones go to class
    // 0 and the 14 odd ones to class 1.
    for (int i = 0; i < 30; ++i) classes[static_cast<size_t>(i)] = i < 3 ? -1 : i % 2;
    // Class 0 has an empty name, so its file falls back to "Class 0"; class 1 is named "Odd".
    ASSERT_TRUE(writeResultFile(labels, classes, 2, {"", "Odd"}).ok());
    const std::string out = dir.file("split");
    const CliRun r = runCli(dir, {"split", data, "--labels", labels, "-o", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(filesIn(out), (std::set<std::string>{"Class 0.trk", "Odd.trk"}));
    EXPECT_EQ(streamlinesIn(out + "/Class 0.trk"), 13u);
    EXPECT_EQ(streamlinesIn(out + "/Odd.trk"), 14u);
    EXPECT_NE(r.err.find("3 fibers have no class"), std::string::npos) << r.err;
}

TEST(CliSplit, BadArgumentsAreRefused) {
    const Bundles b;
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"split", b.af}, "usage"},
        {{"split", "-o", b.dir.file("o")}, "usage"},
        {{"split", b.af, "-o", b.dir.file("o"), "--format", "data"}, "--format is trk, tck or trx"},
        {{"split", b.af, b.dir.file("missing.trk"), "-o", b.dir.file("o")}, "missing.trk"},
        {{"split", b.af, "-o", b.dir.file("o"), "--colour", "x"}, "unknown option --colour"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        const CliRun r = runCli(b.dir, c.args);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // No refused run wrote into the output folder.
    EXPECT_FALSE(std::filesystem::exists(b.dir.file("o/AF_L.trk")));
}

}  // namespace
}  // namespace vardel
