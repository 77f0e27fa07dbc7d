// vardel-cli cohort as a user runs it: a small study of generated subjects,
// one of them unreadable, in one process and under mpirun.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "data/dti_reader.h"
#include "data/fiber_set.h"
#include "io/data_files.h"
#include "io/json_value.h"

namespace vardel {
namespace {

using test::CliRun;
using test::quoted;
using test::readText;
using test::runCli;
using test::TempDir;

constexpr int kAtlasClasses = 9;  // the grid phantom's bundles

// An atlas and four subjects listed in subjects.tsv: s1 beside the list, s2
// in a subfolder named relatively, s3 by its absolute path, and s4 a file
// that holds no fibers.
struct Study {
    TempDir dir;
    std::string list = dir.file("subjects.tsv");
    std::string atlas = dir.file("atlas.data"), atlasLabels = dir.file("atlas.res");
    std::map<std::string, std::string> subjects;  // id -> fiber file

    Study() {
        EXPECT_EQ(runCli(dir, {"phantom", atlas, "--fibers", "180", "--seed", "1", "--layout", "grid", "--labels",
                               atlasLabels}).exitCode, 0);
        std::filesystem::create_directories(dir.file("scans"));
        subjects = {{"s1", dir.file("s1.data")}, {"s2", dir.file("scans/s2.data")}, {"s3", dir.file("s3.data")}};
        const std::vector<std::vector<std::string>> moves = {
            {"--shift", "3,-2,1"}, {"--shift", "-2,1,2", "--rotate", "3,0,-2"}, {"--scale", "1.05,1,0.95"}};
        int k = 0;
        for (const auto& [id, path] : subjects) {
            // Sizes differ, so the subjects are dealt in another order than listed.
            std::vector<std::string> args = {"phantom", path, "--fibers", std::to_string(60 + 25 * k), "--seed",
                                             std::to_string(11 + k), "--layout", "grid"};
            args.insert(args.end(), moves[static_cast<size_t>(k)].begin(), moves[static_cast<size_t>(k)].end());
            EXPECT_EQ(runCli(dir, args).exitCode, 0);
            ++k;
        }
        dir.write("s4.data", "this is no fiber file\n");
        dir.write("subjects.tsv", "participant_id\tfibers\n# s1 beside the list\ns1\ts1.data\ns2\tscans/s2.data\n\n"
                                  "s3\t" + dir.file("s3.data") + "\ns4\ts4.data\n");
    }

    CliRun cohort(const std::string& out, const std::vector<std::string>& extra, const std::string& launcher = "") {
        std::vector<std::string> args = {"cohort", list, "--atlas", atlas, "--atlas-labels", atlasLabels, "-o", out};
        args.insert(args.end(), extra.begin(), extra.end());
        return runCli(dir, args, 0, launcher);
    }
};

// CSV rows, fields quoted where they hold commas or quotes.
std::vector<std::vector<std::string>> csvRows(const std::string& path) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(readText(path));
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cells(1);
        bool quoted = false;
        for (size_t k = 0; k < line.size(); ++k) {
            const char c = line[k];
            if (c == '"' && quoted && k + 1 < line.size() && line[k + 1] == '"')
                cells.back() += line[++k];
            else if (c == '"')
                quoted = !quoted;
            else if (c == ',' && !quoted)
                cells.emplace_back();
            else
                cells.back() += c;
        }
        rows.push_back(cells);
    }
    return rows;
}

JsonValue jsonOf(const std::string& path) {
    std::string error;
    const auto v = parseJson(readText(path), error);
    EXPECT_TRUE(v) << path << ": " << error;
    return v.value_or(JsonValue{});
}

// The one-process run: every readable subject gets the classes `atlas`
// gives it alone, cohort.csv agrees with the subject's own files and with
// fa-stats, and the unreadable subject is reported while the others go on.
TEST(CliCohort, OneProcessRunsEverySubjectAndReportsTheUnreadableOne) {
    Study study;
    const std::string out = study.dir.file("out");
    const CliRun r = study.cohort(out, {"--profile", "--nodes", "20"});
    ASSERT_EQ(r.exitCode, 1) << r.out << r.err;  // one subject failed
    EXPECT_NE(r.out.find("s4: FAILED"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("s4"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out + "/s4.res"));
    EXPECT_FALSE(std::filesystem::exists(out + "/s4.json"));

    const auto rows = csvRows(out + "/cohort.csv");
    ASSERT_EQ(rows.size(), 1u + 3 * (kAtlasClasses + 1) + 1);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"subject", "class", "name", "fibers", "mean_length", "mean_fa",
                                                 "profile_mean", "error"}));
    EXPECT_EQ(rows.back()[0], "s4");
    EXPECT_NE(rows.back().back().find("s4.data"), std::string::npos) << rows.back().back();

    for (const auto& [id, path] : study.subjects) {
        SCOPED_TRACE(id);
        // The same classes as the atlas subcommand gives the subject alone.
        const std::string alone = study.dir.file(id + "_alone.res");
        ASSERT_EQ(runCli(study.dir, {"atlas", path, "--atlas", study.atlas, "--atlas-labels", study.atlasLabels,
                                     "-o", alone, "--dense-up-to", "5000"}).exitCode, 0);
        EXPECT_EQ(readText(out + "/" + id + ".res"), readText(alone));

        FiberSet set;
        ASSERT_TRUE(loadDtiFile(set, path).ok());
        ASSERT_TRUE(readResultFile(out + "/" + id + ".res", set).ok());
        std::vector<int> fibers(kAtlasClasses, 0);
        std::vector<double> lengths(kAtlasClasses, 0.0);
        int unlabelled = 0;
        for (size_t i = 0; i < set.fibers.size(); ++i) {
            const int c = set.labels[i];
            if (c < 0) {
                ++unlabelled;
                continue;
            }
            ++fibers[static_cast<size_t>(c)];
            lengths[static_cast<size_t>(c)] += set.fibers[i].lineLength();
        }
        // fa-stats prints each class's mean FA with four decimals.
        const CliRun fa = runCli(study.dir, {"fa-stats", path, "--labels", out + "/" + id + ".res", "-o",
                                             study.dir.file(id + ".png")});
        ASSERT_EQ(fa.exitCode, 0) << fa.err;
        // Profile means from the subject's own profile file.
        std::map<int, std::pair<double, int>> profileSums;
        for (const auto& p : csvRows(out + "/" + id + "_profile.csv"))
            if (p.size() == 6 && p[0] != "class") {
                auto& [sum, n] = profileSums[std::stoi(p[0])];
                sum += std::strtod(p[3].c_str(), nullptr);
                ++n;
            }

        int seen = 0;
        for (const auto& row : rows) {
            if (row.empty() || row[0] != id) continue;
            ++seen;
            ASSERT_EQ(row.size(), 8u);
            const int c = std::stoi(row[1]);
            if (c == -1) {
                EXPECT_EQ(std::stoi(row[3]), unlabelled);
                continue;
            }
            const size_t k = static_cast<size_t>(c);
            EXPECT_EQ(std::stoi(row[3]), fibers[k]);
            EXPECT_NEAR(std::stod(row[4]), lengths[k] / fibers[k], 1e-3);
            char faLine[64];
            std::snprintf(faLine, sizeof faLine, "class %d: %.4f", c, std::stod(row[5]));
            EXPECT_NE(fa.out.find(faLine), std::string::npos) << faLine << " in\n" << fa.out;
            const auto& [sum, n] = profileSums[c];
            EXPECT_EQ(n, 20);
            EXPECT_NEAR(std::stod(row[6]), sum / n, 1e-6);
            EXPECT_EQ(row[7], "");
        }
        EXPECT_EQ(seen, kAtlasClasses + 1);

        const JsonValue json = jsonOf(out + "/" + id + ".json");
        ASSERT_NE(json.find("fiber_count"), nullptr);
        EXPECT_EQ(json.find("fiber_count")->number, set.fiberCount());
        EXPECT_EQ(json.find("unlabelled")->number, unlabelled);
        ASSERT_EQ(json.find("classes")->items.size(), static_cast<size_t>(kAtlasClasses));
        EXPECT_EQ(json.find("classes")->items[4].find("fibers")->number, fibers[4]);
        EXPECT_EQ(json.find("alignment")->kind, JsonValue::Kind::Null);
    }
}

// What stops a cohort before any subject: bad options, an unreadable atlas.
// Bad lines of the list are failed subjects instead.
TEST(CliCohort, RefusesToStartOnBadOptionsAndCountsBadLines) {
    Study study;
    const std::string out = study.dir.file("out");
    for (const auto& extra : std::vector<std::vector<std::string>>{
             {"--frobnicate", "1"}, {"--nodes", "20"}, {"--reject", "-1"}, {"--image-column", "fibers"},
             {"--single-start"}}) {
        SCOPED_TRACE(extra[0]);
        const CliRun r = study.cohort(out, extra);
        EXPECT_EQ(r.exitCode, 101);
        EXPECT_NE(r.err.find("error:"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(out + "/cohort.csv"));
    }
    const CliRun noAtlas = runCli(study.dir, {"cohort", study.list, "--atlas", study.dir.file("none.data"),
                                              "--atlas-labels", study.atlasLabels, "-o", out});
    EXPECT_EQ(noAtlas.exitCode, 101);

    const std::string badList = study.dir.write(
        "bad.tsv", "../escape\ts1.data\nsub/dir\ts1.data\n.hidden\ts1.data\nnofile\nok\ts1.data\nok\ts1.data\n");
    const CliRun r = runCli(study.dir, {"cohort", badList, "--atlas", study.atlas, "--atlas-labels",
                                        study.atlasLabels, "-o", out});
    EXPECT_EQ(r.exitCode, 5) << r.out << r.err;
    EXPECT_TRUE(std::filesystem::exists(out + "/ok.res"));
    EXPECT_FALSE(std::filesystem::exists(study.dir.file("escape.res")));
    EXPECT_FALSE(std::filesystem::exists(out + "/sub/dir.res"));
    EXPECT_FALSE(std::filesystem::exists(out + "/.hidden.res"));
    EXPECT_EQ(csvRows(out + "/cohort.csv").size(), 1u + 5 + (kAtlasClasses + 1));
}

// The JSON of a subject apart from the lines that say when and where it ran.
std::string withoutTimes(const std::string& json) {
    std::istringstream in(json);
    std::string kept;
    for (std::string line; std::getline(in, line);)
        if (line.find("\"seconds\"") == std::string::npos && line.find("\"process\"") == std::string::npos)
            kept += line + '\n';
    return kept;
}

// Three MPI processes write the same files as one process, byte for byte
// (the .json files differ only in their times and process), and report the
// same failure. A vardel-cli built without MPI refuses to run as three
// unconnected processes.
TEST(CliCohort, MpiRunWritesWhatOneProcessWrites) {
    const std::string mpirun = VARDEL_MPIRUN;
    if (mpirun.empty()) GTEST_SKIP() << "mpirun is not installed (tools/setup.sh installs openmpi-bin)";
    Study study;
    const std::vector<std::string> options = {"--auto-align", "--reject", "6", "--profile", "--threads", "1"};
    const std::string one = study.dir.file("one"), three = study.dir.file("three");
    const CliRun single = study.cohort(one, options);
    ASSERT_EQ(single.exitCode, 1) << single.out << single.err;
    // mpirun refuses to start processes as root without both variables.
    const std::string launcher = "OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 " + quoted(mpirun) +
                                 " --oversubscribe -np 3 ";
    const CliRun mpi = study.cohort(three, options, launcher);
#ifndef VARDEL_CLI_WITH_MPI
    EXPECT_EQ(mpi.exitCode, 101);
    EXPECT_NE(mpi.err.find("built without MPI"), std::string::npos) << mpi.err;
    return;
#endif
    ASSERT_EQ(mpi.exitCode, 1) << mpi.out << mpi.err;
    EXPECT_NE(mpi.out.find("on 3 processes"), std::string::npos) << mpi.out;
    EXPECT_NE(mpi.out.find("s4: FAILED"), std::string::npos) << mpi.out;

    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(one)) names.insert(e.path().filename().string());
    std::set<std::string> namesThree;
    for (const auto& e : std::filesystem::directory_iterator(three)) namesThree.insert(e.path().filename().string());
    EXPECT_EQ(names, namesThree);
    EXPECT_EQ(names.count("s3_profile.csv"), 1u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string a = readText(one + "/" + name), b = readText(three + "/" + name);
        EXPECT_FALSE(a.empty());
        if (name.size() > 5 && name.substr(name.size() - 5) == ".json" && name.find(".res.") == std::string::npos)
            EXPECT_EQ(withoutTimes(a), withoutTimes(b));
        else
            EXPECT_EQ(a, b);
    }
}

}  // namespace
}  // namespace vardel
