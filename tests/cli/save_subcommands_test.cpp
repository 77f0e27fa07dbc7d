#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "io/io_test_support.h"
#include "io/result_colours.h"
#include "support/file_size_limit.h"

namespace vardel {
namespace {

namespace fs = std::filesystem;
using test::CliRun;
using test::namesIn;
using test::readText;
using test::runCli;
using test::TempDir;

void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// 300 phantom fibers with their bundles as classes, an embedding and a
// distance table: every file a subcommand makes of them is larger than
// 512 bytes.
struct Inputs {
    TempDir dir;
    std::string data = dir.file("in.data"), labels = dir.file("in.res"), mds = dir.file("in.mds"),
                dm = dir.file("in.dm"), manyLabels = dir.file("many.res");
    Inputs() {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"phantom", data, "--fibers", "300", "--points", "12", "--labels", labels},
              {"distance", data, "-o", dm},
              {"embed", data, "--dm", dm, "-o", mds},
              // 40 classes: a statistics table longer than the size limit
              {"kmeans", data, "--mds", mds, "-k", "40", "--seed", "1", "-o", manyLabels}}) {
            const CliRun r = runCli(dir, args);
            EXPECT_EQ(r.exitCode, 0) << args[0] << ": " << r.err;
        }
    }
};

// Every subcommand that writes, run under a file-size limit of 512 bytes:
// it fails with the reason, leaves every file it would have replaced byte
// for byte as it was and no temporary file beside them. (vardel-cli ignores
// SIGXFSZ; were it ended by the signal, the exit code and the leftover
// temporary would show it.)
TEST(CliSaves, AWriteCutShortLeavesThePreviousFilesWhole) {
    const Inputs in;
    struct Case {
        std::vector<std::string> args;  // "OUT/" stands for the output folder
        std::vector<std::string> files;
    };
    const std::vector<std::string> result{"x.res", "x.res.json"};
    const std::vector<Case> cases = {
        {{"phantom", "OUT/x.data", "--fibers", "300", "--points", "12", "--labels", "OUT/x.res"},
         {"x.data", "x.res", "x.res.json"}},
        {{"convert", in.data, "OUT/x.data"}, {"x.data"}},
        {{"convert", in.data, "OUT/x.trk"}, {"x.trk"}},
        {{"convert", in.data, "OUT/x.tck"}, {"x.tck"}},
        {{"convert", in.data, "OUT/x.trx"}, {"x.trx"}},
        {{"distance", in.data, "--dm", in.dm, "-o", "OUT/x.dm"}, {"x.dm"}},
        {{"embed", in.data, "--dm", in.dm, "-o", "OUT/x.mds"}, {"x.mds"}},
        {{"export", in.data, "-o", "OUT/x.hhr"}, {"x.hhr"}},
        {{"fa-stats", in.data, "--labels", in.labels, "-o", "OUT/x.png"}, {"x.png"}},
        {{"stats", in.data, "--labels", in.manyLabels, "-o", "OUT/x.csv"}, {"x.csv"}},
        {{"filter", in.data, "--length", "0", "1", "-o", "OUT/x.res"}, result},
        {{"select", in.data, "--box", "50", "50", "30", "100", "-o", "OUT/x.data"}, {"x.data"}},
        {{"split", in.data, "--labels", in.labels, "-o", "OUT/"}, {"Class 0.trk", "Class 1.trk"}},
        {{"kmeans", in.data, "--mds", in.mds, "-k", "3", "-o", "OUT/x.res"}, result},
        {{"meanshift", in.data, "--mds", in.mds, "-r", "0.2", "-o", "OUT/x.res"}, result},
        {{"linkage", in.data, "--dm", in.dm, "--level", "3", "-o", "OUT/x.res"}, result},
        {{"propagate", in.data, "--labels", in.labels, "--dm", in.dm, "-o", "OUT/x.res"}, result},
        {{"atlas", in.data, "--atlas", in.data, "--atlas-labels", in.labels, "-o", "OUT/x.res"}, result},
        {{"abstract", in.data, "--mds", in.mds, "--dm", in.dm, "-o", "OUT/x.conf"},
         {"x.conf", "x_original.hhr", "x_original.mds", "x_original.dm", "x_abstract.hhr", "x_abstract.mds",
          "x_abstract.dm", "x.ar"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " -> " + c.files[0]);
        TempDir dir;
        const std::string out = dir.file("out");
        fs::create_directory(out);
        std::map<std::string, std::string> previous;
        for (const std::string& name : c.files) {
            previous[name] = "the good " + name + " of an earlier run\n";
            put(out + "/" + name, previous[name]);
        }
        const std::set<std::string> before = namesIn(out);
        std::vector<std::string> args = c.args;
        for (std::string& a : args)
            if (a.rfind("OUT/", 0) == 0) a = out + "/" + a.substr(4);

        const CliRun r = runCli(dir, args, 1);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
        for (const std::string& name : c.files) EXPECT_EQ(readText(out + "/" + name), previous[name]) << name;
        EXPECT_EQ(namesIn(out), before);
    }
}

// The classes' colours go along from a result file the subcommand reads to
// the one it writes.
TEST(CliSaves, ClassColoursGoFromTheInputLabelsToTheOutput) {
    const Inputs in;
    std::string sidecar = readText(classColoursPath(in.labels));
    const size_t entry = sidecar.find("{\"id\": 1, \"colour\": [");
    ASSERT_NE(entry, std::string::npos) << sidecar;
    const size_t start = sidecar.find('[', entry), end = sidecar.find(']', start);
    sidecar.replace(start, end - start + 1, "[0.25, 0.5, 0.75]");
    put(classColoursPath(in.labels), sidecar);

    TempDir dir;
    const CliRun r = runCli(in.dir, {"propagate", in.data, "--labels", in.labels, "--dm", in.dm, "-o",
                                     dir.file("out.res")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_NE(readText(classColoursPath(dir.file("out.res"))).find("{\"id\": 1, \"colour\": [0.25, 0.5, 0.75]}"),
              std::string::npos);

    // A colours file that does not belong to the labels is named, and the
    // run goes on with the labels.
    put(classColoursPath(in.labels), "{}");
    const CliRun warned = runCli(in.dir, {"propagate", in.data, "--labels", in.labels, "--dm", in.dm, "-o",
                                          dir.file("again.res")});
    ASSERT_EQ(warned.exitCode, 0) << warned.err;
    EXPECT_NE(warned.err.find("warning: The class colours in"), std::string::npos) << warned.err;
}

}  // namespace
}  // namespace vardel
