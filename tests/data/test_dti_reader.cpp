#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cfloat>
#include <filesystem>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "data/dti_reader.h"
#include "support/allocation_failure.h"
#include "support/read_within.h"
#include "support/scoped_locale.h"

namespace vardel {
namespace {

const std::string kFive = std::string(VARDEL_FIXTURES) + "/five_fibers.data";
const std::string kTruncated = std::string(VARDEL_FIXTURES) + "/truncated.data";

std::string writeTemp(const std::string& name, const std::string& text) {
    const std::string path = testing::TempDir() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One sample in the canonical four-line layout.
std::string sample(const char* xyz) {
    return std::string(xyz) + "\n1.7 0.3 0.2\n1 0 0 0 1 0 0 0 1\n0.8\n";
}

TEST(DtiReader, ReadsTheFiveFiberFixture) {
    FiberSet set;
    int illuminationCalls = 0;
    ASSERT_TRUE(loadDtiFile(set, kFive, [&](FiberSet&) { ++illuminationCalls; }).ok());
    EXPECT_EQ(illuminationCalls, 1);
    ASSERT_EQ(set.fiberCount(), 5);
    EXPECT_EQ(set.vertexCounts, (std::vector<int32_t>{3, 1, 2, 4, 2}));

    // y is negated, nothing else.
    const Fiber& f0 = set.fibers[0];
    EXPECT_EQ(f0.points[0].y, -1.0f);
    EXPECT_EQ(f0.points[2].x, 2.0f);
    EXPECT_EQ(f0.points[2].y, -3.0f);
    EXPECT_EQ(f0.points[2].z, 1.0f);
    EXPECT_EQ(f0.samples[1].eigenvalues, (std::array<float, 3>{1.5f, 0.5f, 0.5f}));
    // d1 ... d9 in file order; signs kept.
    EXPECT_EQ(f0.samples[2].directions,
              (std::array<float, 9>{0.5f, 0.5f, 0.7f, -0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}));
    EXPECT_NEAR(f0.length, std::sqrt(2.0) + std::sqrt(3.0), 1e-6);
    EXPECT_NEAR(f0.meanLinear, (1.4 / 2.2 + 1.0 / 2.5 + 0.5 / 1.75) / 3, 1e-6);
    EXPECT_NEAR(f0.meanPlanar, (0.2 / 2.2 + 0.0 + 0.5 / 1.75) / 3, 1e-6);
    EXPECT_NEAR(f0.meanSpherical, (0.6 / 2.2 + 1.5 / 2.5 + 0.75 / 1.75) / 3, 1e-6);
    EXPECT_NEAR(f0.meanFrameTrace, (3.0 - 1.0 + 1.3) / 3, 1e-6);
    EXPECT_NEAR(f0.meanFA, 0.6, 1e-6);

    // One sample: its own values, length 0.
    const Fiber& f1 = set.fibers[1];
    EXPECT_EQ(f1.length, 0.0f);
    EXPECT_EQ(f1.meanSpherical, 1.0f);
    EXPECT_EQ(f1.meanLinear, 0.0f);
    EXPECT_EQ(f1.meanFrameTrace, 3.0f);

    // Written on one line with tabs: line breaks carry no meaning.
    EXPECT_EQ(set.fibers[2].length, 5.0f);
    EXPECT_NEAR(set.fibers[2].meanFA, 0.8, 1e-6);
    EXPECT_EQ(set.fibers[2].samples[1].directions[3], -0.8f);

    // A quarter circle of radius 2.
    EXPECT_NEAR(set.fibers[3].meanCurvature, 0.5, 1e-5);
    for (float k : set.fibers[3].curvatureProfile) EXPECT_NEAR(k, 0.5, 1e-5);

    // After-load state.
    EXPECT_EQ(set.labels, std::vector<int32_t>(5, -1));
    EXPECT_EQ(set.visible, std::vector<uint8_t>(5, 1));
    EXPECT_EQ(set.classCount, 0);
    EXPECT_EQ(set.boundsMin, (std::array<float, 3>{0, -5, 0}));
    EXPECT_EQ(set.boundsMax, (std::array<float, 3>{5, 0, 5}));
    EXPECT_EQ(set.center, (std::array<float, 3>{2.5f, -2.5f, 2.5f}));
    EXPECT_EQ(set.scale, 1.0f / (1.4f * 5.0f));
    EXPECT_EQ(set.lengthMin, 0.0f);
    EXPECT_EQ(set.lengthMax, 5.0f);
    EXPECT_EQ(set.colorArray.size(), 4u * 12u);
    // Drawing-only geometry waits for the first draw that needs it.
    EXPECT_TRUE(set.tangentArray.empty());
    EXPECT_TRUE(set.tubeVertices.empty());
}

TEST(DtiReader, SampleWithAllEigenvaluesZeroAddsNothingToTheShapeMeans) {
    FiberSet set;
    ASSERT_TRUE(loadDtiFile(set, kFive).ok());
    const Fiber& f = set.fibers[4];  // samples (0, 0, 0) and (2, 1, 1)
    EXPECT_EQ(f.meanLinear, 0.125f);
    EXPECT_EQ(f.meanPlanar, 0.0f);
    EXPECT_EQ(f.meanSpherical, 0.375f);
    EXPECT_EQ(f.meanFrameTrace, 1.5f);
    EXPECT_EQ(f.meanFA, 0.25f);
}

TEST(DtiReader, ShapeMeansAccumulateInFloatAndDivideByTheCountAsAFloat) {
    // With these eigenvalues every shape mean differs in its last places when
    // the sums, or the whole terms, are taken in double.
    const float lambda[3][3] = {{1.7f, 1.5f, 1.0f}, {1.7f, 1.7f, 0.8f}, {2.0f, 1.9f, 1.8f}};
    const std::string text = "1\n3\n"
                             "0 0 0\n1.7 1.5 1.0\n1 0 0 0 1 0 0 0 1\n0.1\n"
                             "1 0 0\n1.7 1.7 0.8\n1 0 0 0 1 0 0 0 1\n0.2\n"
                             "2 0 0\n2.0 1.9 1.8\n1 0 0 0 1 0 0 0 1\n0.7\n";
    FiberSet set;
    ASSERT_TRUE(loadDtiFile(set, writeTemp("float_means.data", text)).ok());
    float sl = 0.0f, sp = 0.0f, ss = 0.0f;
    for (const auto& l : lambda) {
        const float sigma = l[0] + l[1] + l[2];
        sl += (l[0] - l[1]) / sigma;
        sp += 2.0f * (l[1] - l[2]) / sigma;
        ss += 3.0f * l[2] / sigma;
    }
    const Fiber& f = set.fibers[0];
    EXPECT_EQ(f.meanLinear, sl / 3.0f);
    EXPECT_EQ(f.meanPlanar, sp / 3.0f);
    EXPECT_EQ(f.meanSpherical, ss / 3.0f);
    EXPECT_EQ(f.meanFA, ((0.1f + 0.2f) + 0.7f) / 3.0f);
}

TEST(DtiReader, WindowsLineEndingsReadTheSame) {
    std::string text = readText(kFive), crlf;
    for (char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    FiberSet a, b;
    ASSERT_TRUE(loadDtiFile(a, kFive).ok());
    ASSERT_TRUE(loadDtiFile(b, writeTemp("crlf.data", crlf)).ok());
    EXPECT_EQ(a.vertexArray, b.vertexArray);
    EXPECT_EQ(a.fibers[0].meanLinear, b.fibers[0].meanLinear);
}

TEST(DtiReader, NumbersRoundExactlyAsScanfReadsThem) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> mag(-30.0, 30.0);
    // Positions stay below 1e13 and eigenvalues positive, so that lengths
    // and shape ratios stay finite: a file whose measures overflow is refused.
    std::uniform_real_distribution<double> positionMag(-30.0, 10.0);
    // Enough text to cross several read blocks of the reader.
    constexpr int kSamples = 5000;
    std::string text = "1\n" + std::to_string(kSamples) + "\n";
    std::vector<std::string> tokens;
    const char* formats[] = {"%.9g", "%f", "%.17e", "%.3f", "%.12g", "%+.8f"};
    for (int i = 0; i < 16 * kSamples; ++i) {
        char buf[64];
        const int field = i % 16;
        const double sign = field >= 3 && field < 6 ? 1.0 : (rng() % 2 ? -1.0 : 1.0);
        const double v = sign * std::pow(10.0, field < 3 ? positionMag(rng) : mag(rng)) * (rng() % 1000) / 7.0;
        std::snprintf(buf, sizeof buf, formats[i % 6], v);
        tokens.push_back(buf);
        text += buf;
        text += (i % 16 == 15) ? "\n" : " ";
    }
    FiberSet set;
    const Outcome r = loadDtiFile(set, writeTemp("numbers.data", text));
    ASSERT_TRUE(r.ok()) << r.message;
    for (int i = 0; i < 16 * kSamples; ++i) {
        float expected = 0.0f;
        ASSERT_EQ(std::sscanf(tokens[i].c_str(), "%f", &expected), 1);
        const int s = i / 16, k = i % 16;
        const FiberSample& smp = set.fibers[0].samples[s];
        float got = 0.0f;
        if (k < 3) {
            const Vec3 p = set.fibers[0].points[s];
            got = k == 0 ? p.x : k == 1 ? -p.y : p.z;
        } else if (k < 6) {
            got = smp.eigenvalues[k - 3];
        } else if (k < 15) {
            got = smp.directions[k - 6];
        } else {
            continue;  // FA only enters the mean
        }
        ASSERT_EQ(got, expected) << tokens[i];
    }
}

TEST(DtiReader, ANumberLongerThanAReadBlockIsReadWhole) {
    const std::string x = std::string(600000, '0') + "1.5";
    FiberSet set;
    const Outcome r = loadDtiFile(set, writeTemp("long.data", "1\n1\n" + x + " 2 3\n1 1 1\n1 0 0 0 1 0 0 0 1\n0.5\n"));
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(set.fibers[0].points[0].x, 1.5f);
    EXPECT_EQ(set.fibers[0].points[0].y, -2.0f);
}

// Everything a reader could disturb: fibers, flags, derived arrays and the
// analysis slots.
void expectSameSet(const FiberSet& a, const FiberSet& b) {
    ASSERT_EQ(a.fiberCount(), b.fiberCount());
    for (int i = 0; i < a.fiberCount(); ++i) {
        const Fiber& x = a.fibers[i];
        const Fiber& y = b.fibers[i];
        ASSERT_EQ(x.pointCount, y.pointCount);
        for (int k = 0; k < x.pointCount; ++k) {
            EXPECT_EQ(x.points[k].x, y.points[k].x);
            EXPECT_EQ(x.points[k].y, y.points[k].y);
            EXPECT_EQ(x.points[k].z, y.points[k].z);
            EXPECT_EQ(x.samples[k].eigenvalues, y.samples[k].eigenvalues);
            EXPECT_EQ(x.samples[k].directions, y.samples[k].directions);
        }
        EXPECT_EQ(x.length, y.length);
        EXPECT_EQ(x.meanFA, y.meanFA);
        EXPECT_EQ(x.meanLinear, y.meanLinear);
        EXPECT_EQ(x.curvatureProfile, y.curvatureProfile);
    }
    EXPECT_EQ(a.selected, b.selected);
    EXPECT_EQ(a.visible, b.visible);
    EXPECT_EQ(a.passesFilter, b.passesFilter);
    EXPECT_EQ(a.labels, b.labels);
    EXPECT_EQ(a.classCount, b.classCount);
    EXPECT_EQ(a.lengthHistogram, b.lengthHistogram);
    EXPECT_EQ(a.faHistogram, b.faHistogram);
    EXPECT_EQ(a.center, b.center);
    EXPECT_EQ(a.scale, b.scale);
    EXPECT_EQ(a.vertexArray, b.vertexArray);
    EXPECT_EQ(a.closestPointDistances, b.closestPointDistances);
    EXPECT_EQ(a.embedding.size(), b.embedding.size());
}

TEST(DtiReader, RejectsMalformedFilesAndLeavesTheSetUnchanged) {
    const std::string one = sample("1 2 3");
    struct Case {
        const char* name;
        std::string text;  // empty: use `path` as given
        std::string path;
        std::vector<std::string> expected;  // parts of the message
    };
    const Case cases[] = {
        {"missing file", "", testing::TempDir() + "/no_such_dir/absent.data",
         {"Cannot open", "absent.data"}},
        {"truncated", "", kTruncated, {"truncated.data", "line 27", "ends early", "fiber 4 of 5"}},
        {"empty file", "\n\n", "", {"line 1", "empty"}},
        {"not a number", "1\n2\n" + one + "0 abc 0\n", "", {"line 7", "'abc' is not a number",
                                                            "the y coordinate of sample 2"}},
        {"number run into text", "1\n1\n1 2 3x\n", "", {"line 3", "'3x'"}},
        {"fractional count", "1.5\n", "", {"line 1", "not a whole number"}},
        {"negative fiber count", "-3\n", "", {"line 1", "negative fiber count -3"}},
        {"negative sample count", "2\n1\n" + one + "-4\n", "", {"line 7", "negative sample count -4"}},
        {"fiber without samples", "2\n1\n" + one + "0\n" + one, "", {"line 7", "fiber 2 has no samples"}},
        {"more data than counted", "1\n1\n" + one + "7\n", "", {"line 7", "do not match"}},
        {"fewer samples than counted", "1\n2\n" + one, "", {"line 6", "ends early", "sample 2 of 2"}},
        {"infinite value", "1\n1\n1 inf 3\n", "", {"line 3", "not a finite number"}},
        {"overflowing value", "1\n1\n1 2 1e60\n", "", {"line 3", "out of range"}},
        {"overflowing count", "99999999999\n", "", {"line 1", "out of range"}},
    };
    FiberSet before;
    ASSERT_TRUE(loadDtiFile(before, kFive).ok());
    before.closestPointDistances.assign(25, 1.0f);
    before.embedding.resize(5);
    before.labels[2] = 1;
    before.selected[3] = 1;
    before.classCount = 2;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string path =
            c.text.empty() ? c.path : writeTemp("bad" + std::to_string(i) + ".data", c.text);
        FiberSet set = before;
        int calls = 0;
        const Outcome r = loadDtiFile(set, path, [&](FiberSet&) { ++calls; });
        EXPECT_EQ(r.kind, Outcome::Failed);
        EXPECT_NE(r.message.find(path), std::string::npos) << r.message;
        for (const std::string& part : c.expected)
            EXPECT_NE(r.message.find(part), std::string::npos) << r.message << "\nmissing: " << part;
        EXPECT_EQ(calls, 0);
        expectSameSet(set, before);
    }
}

// Finite values whose sums overflow: a mean, a length, the extent or centre
// of the points, the normalisation's scale or a histogram's spread would be
// infinite or NaN. The file is refused naming the fiber; nothing changes.
TEST(DtiReader, RefusesAFileWhoseMeasuresOverflowNamingTheFiber) {
    // One sample: position, eigenvalues, directions, FA.
    auto at = [](const std::string& xyz, const std::string& eigen = "1.7 0.3 0.2",
                 const std::string& directions = "1 0 0 0 1 0 0 0 1", const std::string& fa = "0.8") {
        return xyz + "\n" + eigen + "\n" + directions + "\n" + fa + "\n";
    };
    const struct {
        const char* name;
        std::string text;
        const char* says;
    } cases[] = {
        {"mean FA", "1\n2\n" + at("0 0 0", "1.7 0.3 0.2", "1 0 0 0 1 0 0 0 1", "3e38") +
                        at("1 0 0", "1.7 0.3 0.2", "1 0 0 0 1 0 0 0 1", "3e38"),
         "fiber 1 of 1: its mean FA is inf: its values are too large to add up in a float"},
        {"frame trace", "2\n1\n" + at("0 0 0") + "1\n" + at("1 0 0", "1.7 0.3 0.2", "3e38 0 0 0 3e38 0 0 0 1"),
         "fiber 2 of 2: its mean frame trace is inf"},
        {"shape means", "1\n1\n" + at("0 0 0", "3e38 3e38 3e38"), "fiber 1 of 1: its mean spherical anisotropy is nan"},
        {"length", "1\n2\n" + at("0 0 0") + at("1e20 0 0"),
         "fiber 1 of 1: its length is inf: its points lie too far apart for a float"},
        {"extent", "2\n1\n" + at("-3e38 0 0") + "1\n" + at("3e38 0 0"),
         "the x coordinates range from -3e+38 (fiber 1 of 2) to 3e+38 (fiber 2 of 2), an extent too large for a float"},
        {"scale", "2\n1\n" + at("0 0 -1.3e38") + "1\n" + at("0 0 1.3e38"),
         "the points span 2.6e+38, too large an extent to scale into the view"},
        {"denormal extent", "1\n2\n" + at("0 0 0") + at("0 1.4e-45 0"),
         "the points span only 1.4013e-45, too small an extent to scale into the view"},
        {"FA spread", "2\n1\n" + at("0 0 0", "1.7 0.3 0.2", "1 0 0 0 1 0 0 0 1", "-3e38") + "1\n" +
                          at("1 1 1", "1.7 0.3 0.2", "1 0 0 0 1 0 0 0 1", "3e38"),
         "the mean FA values range from -3e+38 (fiber 1 of 2) to 3e+38 (fiber 2 of 2), a spread too large for a float"},
    };
    FiberSet before;
    ASSERT_TRUE(loadDtiFile(before, kFive).ok());
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string path = writeTemp("overflow" + std::to_string(i) + ".data", cases[i].text);
        FiberSet set = before;
        int calls = 0;
        const Outcome r = loadDtiFile(set, path, [&](FiberSet&) { ++calls; });
        ASSERT_EQ(r.kind, Outcome::Failed);
        EXPECT_EQ(r.message.rfind("DTI file '" + path + "': ", 0), 0u) << r.message;
        EXPECT_NE(r.message.find(cases[i].says), std::string::npos) << r.message;
        EXPECT_EQ(calls, 0);
        expectSameSet(set, before);
    }
    // Large values whose measures stay finite are read.
    FiberSet wide;
    const Outcome r = loadDtiFile(wide, writeTemp("wide.data", "2\n1\n" + at("-1e18 0 0", "1.7 0.3 0.2",
                                                                               "1 0 0 0 1 0 0 0 1", "-1e38") +
                                                                  "1\n" + at("1e18 0 0", "1.7 0.3 0.2",
                                                                              "1 0 0 0 1 0 0 0 1", "1e38")));
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(wide.fiberCount(), 2);
}

// Numbers are read in the C locale whatever the process locale is: under a
// comma-decimal locale (the window takes the user's) the file reads as in
// the C locale, a valid "1.5e-50" (which only the slow path reads) is taken
// and a malformed "0,5" is refused.
TEST(DtiReader, ReadsTheSameUnderACommaDecimalLocale) {
    FiberSet inC;
    ASSERT_TRUE(loadDtiFile(inC, kFive).ok());
    const std::string tiny = writeTemp("tiny.data", "1\n1\n1.5e-50 -2.5e-45 3\n1.7 0.3 0.2\n1 0 0 0 1 0 0 0 1\n0.8\n");
    const std::string comma = writeTemp("comma.data", "1\n1\n1 0,5 3\n1.7 0.3 0.2\n1 0 0 0 1 0 0 0 1\n0.8\n");

    const test::ScopedLocale locale(test::kCommaLocale);
    ASSERT_TRUE(locale.active()) << test::kMissingCommaLocale;
    FiberSet set;
    ASSERT_TRUE(loadDtiFile(set, kFive).ok());
    expectSameSet(set, inC);

    const Outcome small = loadDtiFile(set, tiny);
    ASSERT_TRUE(small.ok()) << small.message;
    EXPECT_EQ(set.fibers[0].points[0].x, 0.0f);
    EXPECT_EQ(set.fibers[0].points[0].y, 2.5e-45f);  // a denormal, negated

    const Outcome bad = loadDtiFile(set, comma);
    ASSERT_FALSE(bad.ok());
    EXPECT_NE(bad.message.find("line 3: '0,5' is not a number (expected the y coordinate of sample 1"),
              std::string::npos)
        << bad.message;
    EXPECT_EQ(set.fiberCount(), 1);
}

// Only regular files are read: a FIFO would block the window until some
// process writes to it, a device such as /dev/zero never ends.
TEST(DtiReader, OnlyRegularFilesAreRead) {
    const std::string folder = testing::TempDir() + "/dti_kinds";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/sub");
    const std::string fifo = folder + "/pipe.data";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", folder + "/zero.data");
    std::filesystem::create_symlink(kFive, folder + "/five.data");
    const struct {
        const char* name;
        std::string path;
        const char* says;
    } kinds[] = {
        {"FIFO", fifo, "it is a FIFO (named pipe), not a file"},
        {"link to /dev/zero", folder + "/zero.data", "it is a device, not a file"},
        {"folder", folder + "/sub", "it is a folder"},
    };
    FiberSet before;
    ASSERT_TRUE(loadDtiFile(before, kFive).ok());
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        FiberSet set = before;
        const Outcome r = test::readWithin([&] { return loadDtiFile(set, k.path); }, fifo);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.message, "Cannot open DTI file '" + k.path + "': " + k.says);
        expectSameSet(set, before);
    }
    FiberSet linked;
    EXPECT_TRUE(loadDtiFile(linked, folder + "/five.data").ok());
    expectSameSet(linked, before);
    std::filesystem::remove_all(folder);
}

// Running out of memory at any allocation of a load gives a message and
// leaves the set as it was; nothing escapes to end the program.
TEST(DtiReader, RunningOutOfMemoryAnywhereInALoadChangesNothing) {
    FiberSet normal;
    ASSERT_TRUE(loadDtiFile(normal, kFive).ok());
    FiberSet before;
    ASSERT_TRUE(loadDtiFile(before, writeTemp("one.data", "1\n1\n" + sample("1 2 3"))).ok());
    FiberSet set;
    Outcome r;
    const long allocations = test::failEachAllocationInTurn(
        [&] { set = before; }, [&] { r = loadDtiFile(set, kFive); },
        [&](bool failed) {
            if (!failed) {
                ASSERT_TRUE(r.ok()) << r.message;
                expectSameSet(set, normal);
                return;
            }
            ASSERT_FALSE(r.ok());
            EXPECT_NE(r.message.find("too large to read into memory"), std::string::npos) << r.message;
            expectSameSet(set, before);
        });
    EXPECT_GT(allocations, 20);
}

TEST(DtiReader, LoadingReplacesTheSetAndDiscardsOldAnalysisResults) {
    FiberSet set;
    ASSERT_TRUE(loadDtiFile(set, kFive).ok());
    set.closestPointDistances.assign(25, 1.0f);
    set.profileDistances.assign(25, 1.0f);
    set.faDistances.assign(25, 1.0f);
    set.combinedDistances = std::vector<float>(25, 1.0f);
    set.distancesValid = 1;
    set.embedding.resize(5);
    set.embedding3D.resize(15);
    set.embeddingLoaded = 1;
    set.linkageTable.resize(25);
    set.classCurves.resize(3);
    set.classCurveEmbedding.resize(3);
    set.abstractIndex.resize(5);
    set.originalFibers.resize(5);
    set.abstractFibers.resize(2);
    set.abstractionAvailable = 1;
    set.abstractShown = 1;
    set.classCount = 2;
    set.labels.assign(5, 1);
    set.selected.assign(5, 1);

    const std::string two = writeTemp("two.data", "2\n1\n" + sample("0 0 0") + "2\n" + sample("1 1 1") +
                                                      sample("4 5 1"));
    ASSERT_TRUE(loadDtiFile(set, two).ok());
    EXPECT_EQ(set.fiberCount(), 2);
    EXPECT_EQ(set.labels, (std::vector<int32_t>{-1, -1}));
    EXPECT_EQ(set.selected, (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(set.classCount, 0);
    EXPECT_EQ(set.lengthMax, 5.0f);
    EXPECT_EQ(set.vertexTotal(), 3);
    EXPECT_EQ(set.distancesValid, 0);
    EXPECT_TRUE(set.closestPointDistances.empty());
    EXPECT_TRUE(set.profileDistances.empty());
    EXPECT_TRUE(set.faDistances.empty());
    EXPECT_FALSE(set.combinedDistances.has_value());
    EXPECT_TRUE(set.embedding.empty());
    EXPECT_TRUE(set.embedding3D.empty());
    EXPECT_EQ(set.embeddingLoaded, 0);
    EXPECT_TRUE(set.linkageTable.empty());
    EXPECT_TRUE(set.classCurves.empty());
    EXPECT_TRUE(set.classCurveEmbedding.empty());
    EXPECT_TRUE(set.abstractIndex.empty());
    EXPECT_TRUE(set.originalFibers.empty());
    EXPECT_TRUE(set.abstractFibers.empty());
    EXPECT_EQ(set.abstractionAvailable, 0);
    EXPECT_EQ(set.abstractShown, 0);
}

TEST(DtiReader, EmptyFileCountRunsTheAfterLoadSequence) {
    FiberSet set;
    // Illumination comes after normalisation and before the vertex arrays,
    // and works on the set's own state (its textures are replaced).
    set.illumination.diffuseTexture = 77;
    bool sawPreparedSet = false;
    ASSERT_TRUE(loadDtiFile(set, kFive, [&](FiberSet& s) {
                    sawPreparedSet = s.fiberCount() == 5 && s.scale != 1.0f && s.vertexTotal() == 0 &&
                                     s.illumination.diffuseTexture == 77;
                    s.illumination.diffuseTexture = 78;
                }).ok());
    EXPECT_TRUE(sawPreparedSet);
    EXPECT_EQ(set.vertexTotal(), 12);
    EXPECT_EQ(set.illumination.diffuseTexture, 78u);

    sawPreparedSet = false;
    const Outcome r = loadDtiFile(set, writeTemp("zero.data", "0\n"), [&](FiberSet& s) {
        sawPreparedSet = s.fiberCount() == 0 && s.scale == 1.0f && s.illumination.diffuseTexture == 78;
    });
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_TRUE(sawPreparedSet);
    EXPECT_EQ(set.fiberCount(), 0);
    EXPECT_TRUE(set.labels.empty());
    EXPECT_TRUE(set.vertexArray.empty());
    EXPECT_TRUE(set.colorArray.empty());
    EXPECT_EQ(set.boundsMin[0], FLT_MAX);
    EXPECT_EQ(set.center, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(set.faHistogram, std::vector<float>(50, 0.0f));
}

}  // namespace
}  // namespace vardel
