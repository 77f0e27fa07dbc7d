// Every subcommand that reads fibers reads them from .data, .trk, .tck and
// .trx alike: the same fibers give the same output whatever file they came
// in. The tractography files are written from the .data set's fibers as
// held in memory, with their per-point FA (which .tck cannot hold).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "data/dti_reader.h"
#include "data/fiber_set.h"
#include "data/phantom.h"
#include "io/data_files.h"
#include "io/io_test_support.h"
#include "io/tractogram_files.h"

namespace vardel {
namespace {

using test::CliRun;
using test::readText;
using test::runCli;
using test::TempDir;

// The fibers of `set` as a tractogram with a per-point "fa" array.
Tractogram withFa(const FiberSet& set) {
    Tractogram t;
    t.offsets.push_back(0);
    NamedArray fa{"fa", ScalarType::Float32, 1, {}};
    for (const Fiber& f : set.fibers) {
        for (size_t j = 0; j < f.points.size(); ++j) {
            t.positions.insert(t.positions.end(), {f.points[j].x, f.points[j].y, f.points[j].z});
            const float value = f.sample(j).fa;
            const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
            fa.bytes.insert(fa.bytes.end(), bytes, bytes + 4);
        }
        t.offsets.push_back(t.offsets.back() + f.points.size());
    }
    t.pointData.push_back(std::move(fa));
    return t;
}

// Numbers of two texts equal within `tolerance` plus a quarter millionth of
// their size (a float's last bit); 0: the texts are equal.
void expectSameNumbers(const std::string& a, const std::string& b, double tolerance, const std::string& what) {
    if (tolerance == 0.0) {
        EXPECT_EQ(a, b) << what;
        return;
    }
    std::istringstream x(a), y(b);
    std::string u, v;
    size_t count = 0;
    while (x >> u) {
        ASSERT_TRUE(y >> v) << what << ": ends early";
        char* endU = nullptr;
        char* endV = nullptr;
        const double p = std::strtod(u.c_str(), &endU), q = std::strtod(v.c_str(), &endV);
        if (*endU == '\0' && *endV == '\0')
            EXPECT_NEAR(p, q, tolerance + 2.5e-7 * std::fabs(q)) << what << " value " << count;
        else EXPECT_EQ(u, v) << what << " word " << count;
        ++count;
    }
    EXPECT_FALSE(y >> v) << what << ": goes on";
}

class FiberInputs : public ::testing::Test {
protected:
    void SetUp() override {
        PhantomOptions o;
        o.fibers = 60;
        o.points = 20;
        o.seed = 18;
        data_ = dir_.file("fibers.data");
        ASSERT_TRUE(writePhantomFile(data_, o).ok());
        FiberSet set;
        ASSERT_TRUE(loadDtiFile(set, data_).ok());
        for (const char* ending : {".trk", ".tck", ".trx"}) {
            std::vector<std::string> dropped;
            ASSERT_TRUE(writeTractogramFile(dir_.file(std::string("fibers") + ending), withFa(set), &dropped).ok());
        }
        // Seeds, one per bundle, and the atlas: the same phantom, labelled.
        std::vector<int32_t> seeds(60, -1);
        for (int i = 0; i < 5; ++i) seeds[static_cast<size_t>(i)] = i;
        ASSERT_TRUE(writeResultFile(dir_.file("seeds.res"), seeds, 5).ok());
        const CliRun atlas = runCli(dir_, {"phantom", dir_.file("atlas.data"), "--fibers", "40", "--points", "20",
                                           "--seed", "5", "--labels", dir_.file("atlas.res")});
        ASSERT_EQ(atlas.exitCode, 0) << atlas.err;
        const CliRun embed = runCli(dir_, {"embed", data_, "-o", dir_.file("fibers.mds")});
        ASSERT_EQ(embed.exitCode, 0) << embed.err;
    }

    TempDir dir_;
    std::string data_;
};

TEST_F(FiberInputs, EverySubcommandGivesTheDataFilesOutput) {
    const std::string mds = dir_.file("fibers.mds"), seeds = dir_.file("seeds.res");
    // {IN} and {OUT} stand for the input and the output; `fa` marks what
    // reads the fibers' FA, which .tck files do not keep.
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* output;  // the file compared ("stdout": standard output)
        bool fa;
    } cases[] = {
        {"distance", {"distance", "{IN}", "-o", "{OUT}"}, "out.dm", false},
        {"embed", {"embed", "{IN}", "-o", "{OUT}"}, "out.mds", false},
        {"kmeans", {"kmeans", "{IN}", "--mds", mds, "-k", "4", "--seed", "3", "-o", "{OUT}"}, "out.res", false},
        {"meanshift", {"meanshift", "{IN}", "--mds", mds, "-r", "0.02", "-o", "{OUT}"}, "out.res", false},
        {"linkage", {"linkage", "{IN}", "--level", "4", "-o", "{OUT}"}, "out.res", false},
        {"linkage on the graph", {"linkage", "{IN}", "--level", "4", "--graph", "knn", "-o", "{OUT}"}, "out.res", false},
        {"propagate", {"propagate", "{IN}", "--labels", seeds, "-o", "{OUT}"}, "out.res", false},
        {"propagate on the graph", {"propagate", "{IN}", "--labels", seeds, "--graph", "knn", "-o", "{OUT}"}, "out.res",
         false},
        {"abstract", {"abstract", "{IN}", "--mds", mds, "-o", "{OUT}"}, "out.conf", false},
        {"atlas", {"atlas", "{IN}", "--atlas", dir_.file("atlas.data"), "--atlas-labels", dir_.file("atlas.res"), "-o",
                   "{OUT}"}, "out.res", false},
        {"select", {"select", "{IN}", "--box", "0", "0", "0", "0.3", "-o", "{OUT}"}, "out.res", false},
        {"filter by length", {"filter", "{IN}", "--length", "0.2", "0.8", "-o", "{OUT}"}, "out.res", false},
        {"filter by FA", {"filter", "{IN}", "--fa", "0.3", "0.8", "-o", "{OUT}"}, "out.res", true},
        {"fa-stats", {"fa-stats", "{IN}", "--labels", seeds, "-o", "{OUT}"}, "stdout", true},
        {"bundles", {"bundles", "{IN}", "--threshold", "5", "-o", "{OUT}"}, "out.res", false},
        {"export", {"export", "{IN}", "-o", "{OUT}"}, "out.hhr", true},
    };
    for (const auto& c : cases) {
        std::string reference;
        for (const char* ending : {".data", ".trk", ".tck", ".trx"}) {
            const std::string format(ending);
            if (c.fa && format == ".tck") continue;
            SCOPED_TRACE(std::string(c.name) + " " + format);
            const std::string output = format == ".data" ? "" : format;
            const std::string out = dir_.file(std::string(c.output == std::string("stdout") ? "chart.png" : c.output));
            std::vector<std::string> args;
            for (const std::string& a : c.args)
                args.push_back(a == "{IN}" ? dir_.file("fibers" + format) : a == "{OUT}" ? out : a);
            const CliRun r = runCli(dir_, args);
            ASSERT_EQ(r.exitCode, 0) << r.err;
            std::string produced;
            if (std::string(c.output) == "stdout") {
                produced = r.out.substr(0, r.out.rfind('\n', r.out.size() - 2));  // the last line names the file
            } else if (std::string(c.output) == "out.conf") {
                produced = readText(dir_.file("out.ar"));  // the abstraction map: which line took which fiber
            } else {
                produced = readText(out);
            }
            ASSERT_FALSE(produced.empty());
            if (format == ".data") {
                reference = produced;
                continue;
            }
            // A .trk file keeps points in voxel millimetres half a voxel off
            // the world's: their float rounding may move the last bit, and
            // with it the sixth decimal of what is printed.
            const bool numbers = std::string(c.output) == "out.dm" || std::string(c.output) == "out.mds" ||
                                 std::string(c.output) == "out.hhr" || std::string(c.output) == "stdout";
            expectSameNumbers(produced, reference, format == ".trk" && numbers ? 2e-6 : 0.0, c.name);
        }
    }
}

}  // namespace
}  // namespace vardel
