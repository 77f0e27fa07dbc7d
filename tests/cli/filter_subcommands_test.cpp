/*
 * Runs the built command-line tool the way a user would: each run goes through the shell with
 * stdout and stderr captured into files in a temporary directory, and its results are read back
 * with the library's own readers. The filter tests check which of the five fixture fibers a range
 * or plane setting keeps, and that out-of-range settings are refused. The fa-stats test compares
 * the written PNG pixel for pixel with the chart the library draws in this process. The stats test
 * checks the CSV against values worked out by hand. Every refusal must exit with 1 and leave no
 * output file.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <opencv2/core.hpp>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/fa_statistics.h"
#include "data/dti_reader.h"
#include "io/data_files.h"
#include "io/io_test_support.h"

namespace vardel {
namespace {

using test::fixture;
using test::readText;
using test::TempDir;

// The tool's exit status and everything it wrote to standard output and standard error.
struct CliRun {
    int exitCode;
    std::string out, err;
};

// Wraps `s` in single quotes for a POSIX shell; each embedded quote becomes '\'' (close, escaped
// quote, reopen), so it's turns into 'it'\''s' and no argument is split or expanded.
std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The two capture files are overwritten on every call, so each CliRun holds only its own run's
// text. A process that does not exit normally, such as one killed by a signal, reports -1.
CliRun runCli(const TempDir& dir, const std::vector<std::string>& args) {
    std::string command = quoted(VARDEL_CLI);
    for (const std::string& a : args) command.append(" ").append(quoted(a));
    command.append(" >").append(quoted(dir.file("stdout.txt")));
    command.append(" 2>").append(quoted(dir.file("stderr.txt")));
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readText(dir.file("stdout.txt")),
            readText(dir.file("stderr.txt"))};
}

// Five fibers of mean FA 0.5, 0.55, 0.7, 0.75 and 0.3.
const std::string kFive = fixture("io_five.data");

// Reads a result file against the five fixture fibers. The filter writes one class, with 0 for a
// kept fiber and -1 for a dropped one.
std::vector<int32_t> labelsOf(const std::string& res) {
    FiberSet set;
    EXPECT_TRUE(loadDtiFile(set, kFive).ok());
    const Outcome o = readResultFile(res, set);
    EXPECT_TRUE(o.ok()) << o.message;
    EXPECT_EQ(set.classCount, 1);
    return set.labels;
}

TEST(CliFilter, RangeBoundsAndPlanesChooseTheFibers) {
    TempDir dir;
    const std::string res = dir.file("kept.res");
    // FA window from 0.3 + 0.45 * 0.5 = 0.525 up: fibers 1, 2 and 3.
    CliRun r = runCli(dir, {"filter", kFive, "--fa", "0.5", "1", "-o", res});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(labelsOf(res), (std::vector<int32_t>{-1, 0, 0, 0, -1}));
    // The run also reports on standard output how many fibers it kept.
    EXPECT_NE(r.out.find("3 of 5"), std::string::npos) << r.out;

    // Bounds at the drag stops keep everything; crossed FA bounds nothing.
    r = runCli(dir, {"filter", kFive, "--fa", "-0.01", "1.01", "--length", "0", "1", "-o", res});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(labelsOf(res), (std::vector<int32_t>{0, 0, 0, 0, 0}));
    // The lower FA bound lies above the upper one, so no fiber can match; this is still a success
    // that writes a file of all -1.
    r = runCli(dir, {"filter", kFive, "--fa", "0.7", "0.2", "-o", res});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(labelsOf(res), (std::vector<int32_t>{-1, -1, -1, -1, -1}));

    // Planes from slider positions: all at 0 hide every fiber; the XZ plane
    // at 255 shows them all. The kept fibers go out as fiber text.
    const std::string data = dir.file("kept.data");
    r = runCli(dir, {"filter", kFive, "--planes", "0", "0", "0", "-o", data});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    FiberSet none;
    // A file holding no fibers may not load as ok; either outcome is accepted, provided no fiber
    // was read.
    EXPECT_TRUE(loadDtiFile(none, data).ok() || none.fiberCount() == 0);
    EXPECT_EQ(none.fiberCount(), 0);
    // The XZ plane at 255 hides nothing and the FA window keeps fibers 1, 2 and 3, written in
    // input order, so index 0 has mean FA 0.55 and index 2 has 0.75.
    r = runCli(dir, {"filter", kFive, "--planes", "0", "255", "0", "--fa", "0.5", "1", "-o", data});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    FiberSet kept;
    ASSERT_TRUE(loadDtiFile(kept, data).ok());
    ASSERT_EQ(kept.fiberCount(), 3);
    EXPECT_FLOAT_EQ(kept.fibers[0].meanFA, 0.55f);
    EXPECT_FLOAT_EQ(kept.fibers[2].meanFA, 0.75f);
}

TEST(CliFilter, RefusesBoundsAndPlanesNoWidgetOrSliderCanSet) {
    TempDir dir;
    const std::string out = dir.file("out.res");
    const struct {
        std::vector<std::string> args;
        std::string says;
    } kCases[] = {
        {{"--fa", "-0.02", "1"}, "below -0.01"},
        {{"--curvature", "0", "1.02"}, "above 1.01"},
        {{"--length", "nan", "1"}, "two numbers"},
        {{"--length", "0"}, "needs 2 values"},
        {{"--planes", "0", "256", "0"}, "0 to 255"},
        {{"--planes", "0", "1.5", "0"}, "0 to 255"},
        {{"--speed", "1"}, "unknown option"},
    };
    // Each case must fail with exit code 1, name the problem on standard error and write no file.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.says);
        std::vector<std::string> args = {"filter", kFive};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"-o", out});
        const CliRun r = runCli(dir, args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // An output ending in .txt is refused even with valid options.
    const CliRun r = runCli(dir, {"filter", kFive, "-o", dir.file("out.txt")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.txt")));
}

// Reads an RGB PNG back into a blue-green-red image.
cv::Mat readPng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_BGR;
    cv::Mat out(static_cast<int>(image.height), static_cast<int>(image.width), CV_8UC3);
    // Passing out.step as the row stride makes the decoded rows land on the Mat's rows. BGR
    // matches OpenCV's channel order, so the result can be compared directly with the in-process
    // chart.
    if (!png_image_finish_read(&image, nullptr, out.data, static_cast<png_int_32>(out.step), nullptr)) return {};
    return out;
}

TEST(CliFaStats, WritesTheChartOfTheClassesAsPng) {
    TempDir dir;
    const std::string png = dir.file("chart.png");
    const CliRun r = runCli(dir, {"fa-stats", kFive, "--labels", fixture("io_five.res"), "-o", png});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("class 1: 0.7500"), std::string::npos) << r.out;

    FiberSet set;
    ASSERT_TRUE(loadDtiFile(set, kFive).ok());
    ASSERT_TRUE(readResultFile(fixture("io_five.res"), set).ok());
    const cv::Mat written = readPng(png);
    ASSERT_FALSE(written.empty());
    // An infinity-norm difference of 0 means every pixel of every channel is identical.
    EXPECT_EQ(cv::norm(written, makeFaStatisticsImage(set), cv::NORM_INF), 0.0);

    // A chart named .jpg is refused with a message that names .png.
    const CliRun wrong = runCli(dir, {"fa-stats", kFive, "-o", dir.file("chart.jpg")});
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_NE(wrong.err.find(".png"), std::string::npos);
    const CliRun missing = runCli(dir, {"fa-stats", kFive, "--labels", dir.file("none.res"), "-o", png + "2"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(png + "2"));
}


// The fields of each line of a CSV text without quoted commas.
std::vector<std::vector<std::string>> csvLines(const std::string& text) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string f; std::getline(cells, f, ',');) fields.push_back(f);
        if (!line.empty() && line.back() == ',') fields.emplace_back();
        lines.push_back(fields);
    }
    return lines;
}

// Worked by hand from the five fibers' points: lengths 1 + 2 sqrt(1.25) =
// 3.2360680 (fibers 0, 1), 3 (fibers 2, 3) and 3 sqrt(4.25) = 6.1846584
// (fiber 4), mean FA 0.5, 0.55, 0.7, 0.75, 0.3. With labels 0 -1 2 1 0,
// class 0 holds fibers 0 and 4: mean length 4.7103632, population SD
// 1.4742952, mean FA 0.4, SD 0.1; class 1 is fiber 3, class 2 the straight
// fiber 2 (curvature 0). Names come from the result's sidecar.
TEST(CliStats, WritesARowPerClassWithNamesAndNoZerosForMissingFa) {
    TempDir dir;
    const std::string res = dir.file("named.res");
    const std::vector<int32_t> labels{0, -1, 2, 1, 0};
    // Three classes with names; the empty name for class 1 makes the tool fall back to "Class 1".
    ASSERT_TRUE(writeResultFile(res, labels, 3, {"AF_L", "", "CST, right"}).ok());
    const std::string csv = dir.file("stats.csv");
    CliRun r = runCli(dir, {"stats", kFive, "--labels", res, "-o", csv});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = csvLines(readText(csv));
    ASSERT_EQ(lines.size(), 4u) << readText(csv);
    EXPECT_EQ(lines[0], (std::vector<std::string>{"class", "name", "fibers", "mean_length", "sd_length", "mean_fa",
                                                  "sd_fa", "mean_curvature"}));
    const auto number = [](const std::string& field) { return std::stod(field); };
    EXPECT_EQ(lines[1][0], "0");
    EXPECT_EQ(lines[1][1], "AF_L");
    EXPECT_EQ(lines[1][2], "2");
    EXPECT_NEAR(number(lines[1][3]), 4.7103632, 1e-5);
    EXPECT_NEAR(number(lines[1][4]), 1.4742952, 1e-5);
    EXPECT_NEAR(number(lines[1][5]), 0.4, 1e-6);
    EXPECT_NEAR(number(lines[1][6]), 0.1, 1e-6);
    // Class 0's fibers are bent, so their mean curvature is above 0.
    EXPECT_GT(number(lines[1][7]), 0.0);
    EXPECT_EQ(lines[2][1], "Class 1");
    EXPECT_EQ(lines[2][2], "1");
    EXPECT_NEAR(number(lines[2][5]), 0.75, 1e-6);
    // A class of one fiber has an FA deviation of exactly 0.
    EXPECT_EQ(lines[2][6], "0");
    EXPECT_EQ(lines[3][0], "2");
    EXPECT_EQ(lines[3][1], "\"CST");  // the quoted name "CST, right"
    // Class 2's whole row: one straight fiber of length 3, so the length deviation, FA deviation
    // and curvature are all 0.
    EXPECT_NE(readText(csv).find("2,\"CST, right\",1,3,0,0.7,0,0\n"), std::string::npos) << readText(csv);

    // A tractogram read without a tensor image has no FA: one row over all
    // fibers (mean length (2 * 3.2360680 + 3 + 3 + 6.1846584) / 5), FA
    // fields empty, not 0.
    const std::string trk = dir.file("five.trk");
    // Converting to .trk leaves the fibers without FA.
    ASSERT_EQ(runCli(dir, {"convert", kFive, trk}).exitCode, 0);
    r = runCli(dir, {"stats", trk, "-o", csv});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto all = csvLines(readText(csv));
    ASSERT_EQ(all.size(), 2u);
    ASSERT_EQ(all[1].size(), 8u) << readText(csv);
    // The row over all fibers has no class number.
    EXPECT_EQ(all[1][0], "");
    EXPECT_EQ(all[1][1], "all fibers");
    EXPECT_EQ(all[1][2], "5");
    // (6.4721360 + 3 + 3 + 6.1846584) / 5 = 18.6567944 / 5 = 3.7313589.
    EXPECT_NEAR(number(all[1][3]), 3.7313589, 1e-5);
    EXPECT_EQ(all[1][5], "");
    EXPECT_EQ(all[1][6], "");
    EXPECT_NE(all[1][7], "");

    // Errors leave no file.
    const std::string none = dir.file("none.csv");
    // A missing label file, no -o and an unknown option each fail without creating none.csv.
    EXPECT_EQ(runCli(dir, {"stats", kFive, "--labels", dir.file("missing.res"), "-o", none}).exitCode, 1);
    EXPECT_EQ(runCli(dir, {"stats", kFive}).exitCode, 1);
    EXPECT_EQ(runCli(dir, {"stats", kFive, "--colour", "x", "-o", none}).exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(none));
}

}  // namespace
}  // namespace vardel
