/*
 * Tests the reading and writing of the program's outside data files: result labels, 2-D
 * embeddings, directed distance tables, fiber exports and abstraction maps. They use round trips
 * against fixture files and hand-written contents. Most tests follow one pattern: fill a FiberSet
 * with populatedSet, take a Snapshot of every field a reader may change, run a reader, then
 * compare Snapshots and check that the message names the file and the line. everyReader pairs each
 * of the five readers with a file it accepts, so suite-wide tests (file kinds, locale, memory
 * failure) loop over all of them alike. TempDir::write creates a file and returns its path, while
 * TempDir::file only builds a path.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/distance_matrix.h"
#include "analysis/memory_guard.h"
#include "io/config_file.h"
#include "io/data_files.h"
#include "io/text_reader.h"
#include "io_test_support.h"
#include "support/allocation_failure.h"
#include "support/read_within.h"
#include "support/scoped_locale.h"
#include "common/progress.h"

namespace vardel {
namespace {

using test::fiveFiberSet;
using test::fixture;
using test::readText;
using test::TempDir;

// The directed 5 x 5 table of the io_five.dm fixture; every value prints
// exactly with six decimals.
std::vector<float> directedTable() {
    // All values are multiples of 1/8. The table is not symmetric ([0][1] is 0.25 but [1][0] is
    // 0.125), so a reader that installs the mean instead of the directed table would be caught.
    return {0.0f,  0.25f, 0.5f,   1.0f,   0.75f,  0.125f, 0.0f, 0.5f, 0.875f, 0.625f, 0.5f,  0.5f, 0.0f,
            0.25f, 0.375f, 1.0f,  0.75f,  0.125f, 0.0f,   0.5f, 0.75f, 0.625f, 0.375f, 0.5f, 0.0f};
}

// The state the readers may change, to check that a rejected file changes
// none of it.
struct Snapshot {
    std::vector<int32_t> labels;
    int32_t classCount;
    // The constructor flattens the embedding into x, y pairs, so the defaulted == below compares
    // plain floats.
    std::vector<float> embedding, embedding3D;
    uint8_t embeddingLoaded, distancesValid;
    std::vector<float> closest, profile, fa;
    std::optional<std::vector<float>> combined;
    std::vector<uint8_t> selected;
    std::vector<float> fibers;  // points and mean FA of each fiber
    std::vector<int32_t> abstractIndex;

    // Copies every field a reader may write; the embedding and the fibers are flattened in the
    // body.
    explicit Snapshot(const FiberSet& s)
        : labels(s.labels), classCount(s.classCount), embedding3D(s.embedding3D),
          embeddingLoaded(s.embeddingLoaded), distancesValid(s.distancesValid), closest(s.closestPointDistances),
          profile(s.profileDistances), fa(s.faDistances), combined(s.combinedDistances), selected(s.selected),
          abstractIndex(s.abstractIndex) {
        for (const Point2& p : s.embedding) embedding.insert(embedding.end(), {p.x, p.y});
        for (const Fiber& f : s.fibers) {
            fibers.push_back(f.meanFA);
            // Each fiber contributes its mean FA followed by its coordinates, so a changed point
            // count also changes the vector's length and fails the comparison.
            for (const Vec3& p : f.points) fibers.insert(fibers.end(), {p.x, p.y, p.z});
        }
    }
    // Member-wise comparison: two Snapshots are equal only if every copied table, label and flag
    // matches.
    bool operator==(const Snapshot&) const = default;
};

// A set that already holds labels, an embedding and distance tables.
FiberSet populatedSet() {
    // Each distance table holds its own constant (0.5, 0.25, 0.125, 0.75), so a reader that resets
    // or swaps any one of them changes the Snapshot.
    FiberSet set = fiveFiberSet();
    // A label of -1 is valid: the rejection cases below refuse -2 as "below -1".
    set.labels = {1, 1, 0, -1, 0};
    set.classCount = 2;
    // Reading a result file must leave this field alone, as the round-trip test checks.
    set.selected = {1, 0, 0, 1, 0};
    set.embedding = {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}};
    set.embedding3D.assign(15, 0.5f);
    set.embeddingLoaded = 1;
    set.closestPointDistances.assign(25, 0.5f);
    set.profileDistances.assign(25, 0.25f);
    set.faDistances.assign(25, 0.125f);
    set.combinedDistances = std::vector<float>(25, 0.75f);
    set.distancesValid = 1;
    set.abstractIndex = {0, 1, 1, 0, 1};
    return set;
}

// Every reader of an outside data file, as a function of the path and the
// set it reads into: the fiber export reader replaces the set's fibers, the
// abstraction map reader its map (five fibers on two lines).
using Reader = std::function<Outcome(const std::string&, FiberSet&)>;
// Wrapping every reader in the same signature lets the case tables and everyReader hold them side
// by side.
const Reader kReadResult = [](const std::string& p, FiberSet& s) { return readResultFile(p, s); };
const Reader kReadEmbedding = [](const std::string& p, FiberSet& s) { return readEmbeddingFile(p, s, 1); };
const Reader kReadTable = [](const std::string& p, FiberSet& s) { return readDistanceMatrixFile(p, s); };
// The fiber list is taken from the set, so the Snapshot's fibers field shows any change the export
// reader makes.
const Reader kReadFibers = [](const std::string& p, FiberSet& s) { return readFiberExportFile(p, s.fibers); };
const Reader kReadMap = [](const std::string& p, FiberSet& s) {
    // The map goes into s.abstractIndex, which populatedSet fills with {0, 1, 1, 0, 1}, so a
    // changed map is visible.
    return readAbstractionMapFile(p, 5, 2, s.abstractIndex);
};

struct ReaderCase {
    const char* name;
    Reader read;
    std::string fixture;  // a file the reader accepts for the populated set
};
// The abstraction map has no fixture file, so its accepted file is written into dir; dir must
// outlive the returned paths.
std::vector<ReaderCase> everyReader(const TempDir& dir) {
    // The order is fixed. The locale test calls everyReader twice and pairs results by index.
    return {
        {"result", kReadResult, fixture("io_five.res")},
        {"embedding", kReadEmbedding, fixture("io_five.mds")},
        {"distance matrix", kReadTable, fixture("io_five.dm")},
        {"fiber export", kReadFibers, fixture("io_two.hhr")},
        {"abstraction map", kReadMap, dir.write("five.ar", "AR\n5\n0\t1\t1\t0\t0\t")},
    };
}

TEST(ResultFile, RoundTripRestoresLabelsAndClassCountOnly) {
    TempDir dir;
    FiberSet saved = fiveFiberSet();
    saved.labels = {0, -1, 2, 1, 0};
    saved.classCount = 4;  // id 3 is an empty class
    const std::string path = dir.file("labels.res");
    // The text is the header, the fiber count 5, the class count 4, then one label per line.
    ASSERT_TRUE(writeResultFile(path, saved).ok());
    EXPECT_EQ(readText(path), "RES\n5\n4\n0\n-1\n2\n1\n0\n");

    FiberSet loaded = fiveFiberSet();
    // Preset selection flags that the reader must not touch.
    loaded.selected = {0, 1, 1, 0, 0};
    const Outcome o = readResultFile(path, loaded);
    ASSERT_TRUE(o.ok()) << o.message;
    EXPECT_EQ(loaded.labels, saved.labels);
    EXPECT_EQ(loaded.classCount, 4);
    EXPECT_EQ(loaded.selected, (std::vector<uint8_t>{0, 1, 1, 0, 0}));
}

// A label the class count does not cover would index past the class arrays.
TEST(ResultFile, LabelAtOrAboveClassCountRaisesIt) {
    TempDir dir;
    FiberSet set = fiveFiberSet();
    // The stated class count is 1, but label 3 needs four classes, so the count becomes 4 (largest
    // label plus one).
    ASSERT_TRUE(readResultFile(dir.write("a.res", "RES\n5\n1\n0\n3\n-1\n0\n1\n"), set).ok());
    EXPECT_EQ(set.labels, (std::vector<int32_t>{0, 3, -1, 0, 1}));
    EXPECT_EQ(set.classCount, 4);
    // The fixture's labels reach 2, and the class count drops from 4 to 3: the reader sets the
    // count, it does not only raise the earlier one.
    ASSERT_TRUE(readResultFile(fixture("io_five.res"), set).ok());  // header "RESULT"
    EXPECT_EQ(set.labels, (std::vector<int32_t>{0, -1, 2, 1, 0}));
    EXPECT_EQ(set.classCount, 3);
}

TEST(EmbeddingFile, RoundTripKeepsPointsUnnormalisedAndDerives3D) {
    TempDir dir;
    const std::vector<Point2> points = {{0.125f, -0.25f}, {1.5f, 2.0f}, {-3.0f, 0.0f}, {0.0625f, 0.875f}, {10.0f, -10.0f}};
    const std::string path = dir.file("e.mds");
    ASSERT_TRUE(writeEmbeddingFile(path, points).ok());
    // The writer's text equals the fixture's once the fixture's first four characters are replaced
    // by "MDS"; the header word is the only difference.
    EXPECT_EQ(readText(path), readText(fixture("io_five.mds")).replace(0, 4, "MDS"));

    FiberSet set = fiveFiberSet();
    const Outcome o = readEmbeddingFile(path, set, 7);
    ASSERT_TRUE(o.ok()) << o.message;
    ASSERT_EQ(set.embeddingCount(), 5);
    ASSERT_EQ(set.embedding3D.size(), 15u);
    EXPECT_EQ(set.embeddingLoaded, 1);
    for (size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(set.embedding[i].x, points[i].x);
        EXPECT_EQ(set.embedding[i].y, points[i].y);
        // The 3-D embedding copies x and y and adds a third coordinate that must lie in [0, 1].
        EXPECT_EQ(set.embedding3D[3 * i], points[i].x);
        EXPECT_EQ(set.embedding3D[3 * i + 1], points[i].y);
        EXPECT_GE(set.embedding3D[3 * i + 2], 0.0f);
        EXPECT_LE(set.embedding3D[3 * i + 2], 1.0f);
    }
    // "MDSX" begins with "MDS".
    FiberSet other = fiveFiberSet();
    ASSERT_TRUE(readEmbeddingFile(fixture("io_five.mds"), other, 7).ok());
    // Equal points read with the same argument give the same 3-D values, whichever accepted header
    // word the file carries.
    EXPECT_EQ(other.embedding3D, set.embedding3D);
}

TEST(DistanceMatrixFile, RoundTripInstallsTableZeroProfilesAndMean) {
    TempDir dir;
    const std::vector<float> table = directedTable();
    const std::string path = dir.file("t.dm");
    ASSERT_TRUE(writeDistanceMatrixFile(path, table, 5).ok());
    EXPECT_EQ(readText(path), readText(fixture("io_five.dm")));

    FiberSet set = populatedSet();
    // Cleared so the test can see the reader set it again.
    set.distancesValid = 0;
    const Outcome o = readDistanceMatrixFile(path, set);
    ASSERT_TRUE(o.ok()) << o.message;
    EXPECT_EQ(set.closestPointDistances, table);
    // The profile and FA tables are zeroed, replacing populatedSet's 0.25 and 0.125.
    EXPECT_EQ(set.profileDistances, std::vector<float>(25, 0.0f));
    EXPECT_EQ(set.faDistances, std::vector<float>(25, 0.0f));
    EXPECT_EQ(set.distancesValid, 1);
    ASSERT_TRUE(set.combinedDistances.has_value());
    ASSERT_EQ(set.combinedDistances->size(), 25u);
    for (size_t i = 0; i < 5; ++i)
        for (size_t j = 0; j < 5; ++j)
            EXPECT_EQ((*set.combinedDistances)[i * 5 + j], (table[i * 5 + j] + table[j * 5 + i]) * 0.5f)
                << i << "," << j;

    FiberSet fromFixture = fiveFiberSet();
    ASSERT_TRUE(readDistanceMatrixFile(fixture("io_five.dm"), fromFixture).ok());
    // Worked example: [3][2] is 0.125 and [2][3] is 0.25, so combined [2][3] is 0.1875.
    EXPECT_EQ(fromFixture.closestPointDistances[3 * 5 + 2], 0.125f);
    EXPECT_EQ((*fromFixture.combinedDistances)[2 * 5 + 3], (0.25f + 0.125f) * 0.5f);
}

// The file keeps the closest-point table only: a weighted matrix saved and
// read back is the plain mean.
TEST(DistanceMatrixFile, WeightedComputationReadsBackAsMean) {
    TempDir dir;
    FiberSet computed = fiveFiberSet();
    NoProgress progress;
    // Computes a weighted matrix, with both weights 1, whose combined table differs from the plain
    // mean.
    ASSERT_TRUE(computeDistanceMatrix(computed, DistanceWeighted, 1.0f, 1.0f, progress).ok());
    const std::string path = dir.file("w.dm");
    // Only the closest-point table is written; the weighted combination is lost.
    ASSERT_TRUE(writeDistanceMatrixFile(path, computed.closestPointDistances, 5).ok());

    FiberSet loaded = fiveFiberSet();
    ASSERT_TRUE(readDistanceMatrixFile(path, loaded).ok());
    FiberSet mean = fiveFiberSet();
    // Reference: the mean mode with zero weights, computed from the same fibers.
    ASSERT_TRUE(computeDistanceMatrix(mean, DistanceMean, 0.0f, 0.0f, progress).ok());
    ASSERT_EQ(loaded.closestPointDistances.size(), 25u);
    for (size_t k = 0; k < 25; ++k) {
        // Six decimals are all the file keeps.
        EXPECT_NEAR(loaded.closestPointDistances[k], computed.closestPointDistances[k], 5e-7f);
        // The combined table read back matches the mean mode, not the weighted one that was saved.
        EXPECT_NEAR((*loaded.combinedDistances)[k], (*mean.combinedDistances)[k], 5e-7f);
    }
    // Without this, the test could pass even if the weighted and mean tables were equal.
    EXPECT_NE(*computed.combinedDistances, *mean.combinedDistances);
}

TEST(DistanceMatrixFile, WriterRefusesATableOfTheWrongSize) {
    TempDir dir;
    // A 5 x 5 table needs 25 entries; 24 are given.
    const Outcome o = writeDistanceMatrixFile(dir.file("x.dm"), std::vector<float>(24, 0.0f), 5);
    EXPECT_FALSE(o.ok());
    // The refusal comes before any file is created.
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.dm")));
}

TEST(FiberExportFile, OmitsHiddenAndFilteredFibersAndReadsBack) {
    TempDir dir;
    FiberSet set = fiveFiberSet();
    // Fiber 1 is hidden and fiber 3 is filtered out, so only fibers 0, 2 and 4 are written when
    // the flag is true.
    set.visible[1] = 0;
    set.passesFilter[3] = 0;
    const std::string path = dir.file("shown.hhr");
    ASSERT_TRUE(writeFiberExportFile(path, set, true).ok());
    // The format is the fiber count 3, the sample count 4, the mean FA, then one "x y z" line per
    // sample, each with six decimals.
    EXPECT_TRUE(readText(path).starts_with("3\n4\n0.500000\n0.000000 0.000000 0.000000\n1.000000 0.000000"));

    // Starts with two entries; the reader must resize the list to the three fibers in the file.
    std::vector<Fiber> fibers(2);
    const Outcome o = readFiberExportFile(path, fibers);
    ASSERT_TRUE(o.ok()) << o.message;
    ASSERT_EQ(fibers.size(), 3u);
    const size_t kept[] = {0, 2, 4};
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const Fiber& original = set.fibers[kept[k]];
        const Fiber& f = fibers[k];
        ASSERT_EQ(f.points.size(), original.points.size());
        EXPECT_EQ(f.pointCount, original.pointCount);
        for (size_t p = 0; p < f.points.size(); ++p) {
            EXPECT_EQ(f.points[p].x, original.points[p].x);
            EXPECT_EQ(f.points[p].y, original.points[p].y);
            EXPECT_EQ(f.points[p].z, original.points[p].z);
        }
        // Length and curvature match the originals, so they are recomputed from the points. The
        // four means the file does not hold read as 1.
        EXPECT_EQ(f.samples.size(), f.points.size());
        EXPECT_EQ(f.meanFA, original.meanFA);
        EXPECT_EQ(f.length, original.length);
        EXPECT_EQ(f.curvatureProfile, original.curvatureProfile);
        EXPECT_EQ(f.meanCurvature, original.meanCurvature);
        EXPECT_EQ(f.meanFrameTrace, 1.0f);
        EXPECT_EQ(f.meanLinear, 1.0f);
        EXPECT_EQ(f.meanPlanar, 1.0f);
        EXPECT_EQ(f.meanSpherical, 1.0f);
    }

    // With the flag false, all five fibers are written regardless of visibility or filtering.
    ASSERT_TRUE(writeFiberExportFile(path, set, false).ok());
    ASSERT_TRUE(readFiberExportFile(path, fibers).ok());
    EXPECT_EQ(fibers.size(), 5u);
    // A list may hold a line without points (an empty class curve).
    std::vector<Fiber> list(2);
    // list[1] stays default-constructed, a fiber with no points.
    list[0].copyFrom(set.fibers[0]);
    ASSERT_TRUE(writeFiberExportFile(path, list).ok());
    EXPECT_TRUE(readText(path).starts_with("2\n4\n"));
    // The empty fiber is written as sample count 0 followed by mean FA 0.000000 and no point
    // lines.
    EXPECT_TRUE(readText(path).ends_with("\n0\n0.000000\n"));
    ASSERT_TRUE(readFiberExportFile(path, fibers).ok());
    ASSERT_EQ(fibers.size(), 2u);
    EXPECT_EQ(fibers[0].points.size(), 4u);
    EXPECT_EQ(fibers[1].pointCount, 0);
}

TEST(FiberExportFile, ReadsAHandWrittenFile) {
    std::vector<Fiber> fibers;
    ASSERT_TRUE(readFiberExportFile(fixture("io_two.hhr"), fibers).ok());
    ASSERT_EQ(fibers.size(), 2u);
    EXPECT_EQ(fibers[0].pointCount, 3);
    EXPECT_EQ(fibers[0].length, 7.0f);  // 3 + 4
    EXPECT_EQ(fibers[0].meanFA, 0.5f);
    EXPECT_EQ(fibers[0].profileSize, 20);
    EXPECT_EQ(fibers[1].pointCount, 1);
    EXPECT_EQ(fibers[1].points[0].y, -5.0f);
    EXPECT_EQ(fibers[1].meanFA, 0.25f);
}

// Header words are tested on their first letters only.
TEST(DataFiles, HeaderWordPrefixes) {
    TempDir dir;
    const std::string rows = "5\n0\n0\n0\n0\n0\n0\n";
    const std::string points = "5\n0 0\n0 0\n0 0\n0 0\n0 0\n";
    // The layout is the count, a separator word, then 25 entries of 0.5.
    const std::string table = "5\n" + std::string("SEP\n") + [] {
        std::string t;
        for (int k = 0; k < 25; ++k) t += "0.5 ";
        return t;
    }();
    struct Case {
        const char* name;
        std::string content;
        std::function<Outcome(const std::string&, FiberSet&)> read;
        bool accepted;
    };
    auto res = [](const std::string& p, FiberSet& s) { return readResultFile(p, s); };
    auto mds = [](const std::string& p, FiberSet& s) { return readEmbeddingFile(p, s, 1); };
    auto dm = [](const std::string& p, FiberSet& s) { return readDistanceMatrixFile(p, s); };
    // Only exact upper-case prefixes of at least the full short word (RES, MDS, DM) pass; a
    // shorter prefix or lower case is refused.
    const Case cases[] = {
        {"RES", "RES\n" + rows, res, true},
        {"RESULT", "RESULT\n" + rows, res, true},
        {"RE", "RE\n" + rows, res, false},
        {"res", "res\n" + rows, res, false},
        {"MDSX", "MDSX\n" + points, mds, true},
        {"MD", "MD\n" + points, mds, false},
        {"DM", "DM\n" + table, dm, true},
        {"DMX", "DMX\n" + table, dm, true},
        {"D", "D\n" + table, dm, false},
        {"DM separator not S", "DM\n5\nTAB\n" + table.substr(6), dm, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FiberSet set = populatedSet();
        const Snapshot before(set);
        const Outcome o = c.read(dir.write("h.txt", c.content), set);
        EXPECT_EQ(o.ok(), c.accepted) << o.message;
        if (!c.accepted) {
            EXPECT_EQ(Snapshot(set), before);
            // The message quotes the path and continues with ", line ".
            EXPECT_NE(o.message.find(dir.file("h.txt") + "\", line "), std::string::npos) << o.message;
        }
    }
    // Companion tables of a configuration file have their separator read
    // but not tested.
    std::vector<float> t;
    // The same TAB-separated content the matrix reader refuses above is accepted here, and all 25
    // entries read as 0.5.
    EXPECT_TRUE(readDistanceTable(dir.write("c.dm", "DM\n5\nTAB\n" + table.substr(6)), 5, false, t).ok());
    EXPECT_EQ(t, std::vector<float>(25, 0.5f));
}

// from must occur in text. Otherwise find returns npos and replace throws std::out_of_range.
std::string withText(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

// Every rejected file leaves the set exactly as it was and says which file
// and line are at fault.
TEST(DataFiles, RejectedFilesChangeNothingAndNameFileAndLine) {
    TempDir dir;
    const Reader& res = kReadResult;
    const Reader& mds = kReadEmbedding;
    const Reader& dm = kReadTable;
    const Reader& hhr = kReadFibers;
    const Reader& ar = kReadMap;
    // One character longer than TextReader::kMaxWordLength, so the label word is refused as too
    // long.
    const std::string overlong(TextReader::kMaxWordLength + 1, '1');
    struct Case {
        const char* name;
        std::string content;
        std::function<Outcome(const std::string&, FiberSet&)> read;
        int line;
        const char* says;
    };
    const Case cases[] = {
        {"wrong header", "XYZ\n5\n0\n0 0 0 0 0\n", res, 1, "not a result file"},
        {"empty file", "", res, 1, "ends early"},
        {"count below fiber count", "RES\n4\n0\n0 0 0 0\n", res, 2, "labels for 4 fibers but the data set has 5"},
        {"count above fiber count", "MDS\n6\n" + std::string(60, '1'), mds, 2, "6 points but the data set has 5"},
        {"negative count", "RES\n-5\n0\n", res, 2, "is negative"},
        {"count out of range", "RES\n99999999999\n0\n", res, 2, "out of range"},
        {"ends early", "RES\n5\n2\n0\n1\n1\n0\n", res, 8, "the file ends early (the label of fiber 4 is missing)"},
        {"count beyond the file", "RES\n5\n2\n0\n", res, 2,
         "the file ends early: the count 5 needs 6 values, the rest of the file has room for at most 3"},
        {"text in a number", "RES\n5\n2\n0\nx1\n1\n1\n1\n", res, 5, "\"x1\" is not a number"},
        {"label below -1", "RES\n5\n2\n0\n-2\n1\n1\n1\n", res, 5, "label -2 of fiber 1 is below -1"},
        {"negative class count", "RES\n5\n-1\n-1 -1 -1 -1 -1\n", res, 3, "is negative"},
        {"class count above limit", "RES\n5\n2000000000\n0 0 0 0 0\n", res, 3, "not below the limit"},
        {"label above limit", "RES\n5\n2\n0\n0\n2147483647\n0\n0\n", res, 6, "not below the limit"},
        // The bound is on the class count, stated or implied by a label.
        {"class count at the limit", "RES\n5\n1048576\n0 0 0 0 0\n", res, 3,
         "the class count 1048576 is not below the limit of 1048576 classes"},
        {"label implying the limit", "RES\n5\n2\n0\n0\n1048575\n0\n0\n", res, 6,
         "the label 1048575 of fiber 2 needs 1048576 classes, which is not below the limit of 1048576"},
        {"overlong label", "RES\n5\n2\n0\n" + overlong + "\n0\n0\n0\n", res, 5,
         "is longer than any number or name (more than 1024 characters; expected the label of fiber 1)"},
        // Values that are not finite, or become infinite as floats.
        {"nan coordinate", "MDS\n5\n1 2\n3 4\nnan 6\n7 8\n9 10\n", mds, 5,
         "\"nan\" is not a finite number (expected x of point 2)"},
        {"infinite coordinate", "MDS\n5\n1 2\n3 4\n5 6\n7 -inf\n9 10\n", mds, 6,
         "\"-inf\" is not a finite number (expected y of point 3)"},
        {"overflowing coordinate", "MDS\n5\n1 2\n3 4\n5 6\n7 8\n1e39 10\n", mds, 7,
         "1e39 is out of range (expected x of point 4)"},
        {"nan in the table", withText(readText(fixture("io_five.dm")), "0.875000", "-nan"), dm, 5,
         "\"-nan\" is not a finite number (expected entry [1][3])"},
        {"overflowing table entry", withText(readText(fixture("io_five.dm")), "0.875000", "3.5e38"), dm, 5,
         "3.5e38 is out of range (expected entry [1][3])"},
        {"infinite fiber position", "2\n1\n0.5\n1 2 3\n2\n0.5\n1 2 3\n4 inf 6\n", hhr, 8,
         "\"inf\" is not a finite number (expected sample 1 of fiber 1)"},
        {"nan mean FA", "1\n1\nNaN\n1 2 3\n", hhr, 3, "\"NaN\" is not a finite number (expected the mean FA of fiber 0)"},
        {"overflowing position", "1\n1\n0.5\n1 2 -1e39\n", hhr, 4, "-1e39 is out of range (expected sample 0 of fiber 0)"},
        {"map of another count", "AR\n4\n0 0 1 1\n", ar, 2, "the map is for 4 fibers, the list has 5"},
        {"map to a missing line", "AR\n5\n0 0 1 2 1\n", ar, 3, "fiber 3 is mapped to line 2, but there are 2 lines"},
        {"map index not a number", "AR\n5\n0 0 1 1.5 1\n", ar, 3, "\".5\" is not a number (expected the line of fiber 4)"},
        {"embedding ends early", "MDS\n5\n1.000000\t2.000000\n3.000000\t4.000000\n5.000000\t6.000000\n7.000000",
         mds, 6, "(y of point 3 is missing)"},
        {"text in a coordinate", "MDS\n5\n1 2\n3 4\n5 six\n7 8\n9 10\n", mds, 5, "\"six\" is not a number"},
        {"table ends early", readText(fixture("io_truncated.dm")), dm, 6, "(entry [2][2] is missing)"},
        {"text in the table", withText(readText(fixture("io_five.dm")), "0.875000", "abc"), dm, 5,
         "\"abc\" is not a number (expected entry [1][3])"},
        {"table count mismatch", "DM\n3\nSPACE\n0 0 0\n0 0 0\n0 0 0\n", dm, 2,
         "the table is for 3 fibers but the data set has 5"},
        {"nothing after the count", "DM\n5\n", dm, 2, "the file ends early: the count 5 needs 26 values"},
        {"wrong separator", withText(readText(fixture("io_five.dm")), "SPACE", "TAB"), dm, 3,
         "separator word \"TAB\" does not begin with \"S\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FiberSet set = populatedSet();
        const Snapshot before(set);
        const std::string path = dir.write("bad.txt", c.content);
        const Outcome o = c.read(path, set);
        ASSERT_FALSE(o.ok());
        // A refused file must leave every field the Snapshot copies unchanged, including the flags
        // and the combined table.
        EXPECT_EQ(Snapshot(set), before);
        // The required prefix is the quoted path, ", line ", the number, then a colon and space.
        EXPECT_NE(o.message.find("\"" + path + "\", line " + std::to_string(c.line) + ": "), std::string::npos)
            << o.message;
        EXPECT_NE(o.message.find(c.says), std::string::npos) << o.message;
    }
}

// Finite values whose sums overflow: the fibers' lengths, means, extents or
// histogram spreads would be infinite or NaN. The file is refused with the
// fibers named.
TEST(FiberExportFile, OverflowingMeasuresAreRefusedNamingTheFiber) {
    TempDir dir;
    // These files parse but fail whole-file checks, so the message has the form "path": text with
    // no line number. For "extent", -3e38 to 3e38 spans 6e38, above the largest float.
    const struct {
        const char* name;
        std::string content;
        const char* says;
    } cases[] = {
        {"length", "2\n1\n0.5\n0 0 0\n2\n0.5\n0 0 0\n1e20 0 0\n",
         "fiber 1: its length is inf: its points lie too far apart for a float"},
        {"extent", "2\n1\n0.5\n-3e38 0 0\n1\n0.5\n3e38 0 0\n",
         "the x coordinates range from -3e+38 (fiber 0) to 3e+38 (fiber 1), an extent too large for a float"},
        {"centre", "2\n1\n0.5\n0 3e38 0\n1\n0.5\n0 3.2e38 0\n",
         "the y coordinates range from 3e+38 (fiber 0) to 3.2e+38 (fiber 1), a centre too large for a float"},
        {"extent to scale", "2\n1\n0.5\n0 0 -1.3e38\n1\n0.5\n0 0 1.3e38\n",
         "the points span 2.6e+38, too large an extent to scale into the view"},
        {"denormal extent", "1\n2\n0.5\n0 0 0\n1.4e-45 0 0\n",
         "the points span only 1.4013e-45, too small an extent to scale into the view"},
        {"FA spread", "2\n1\n-3e38\n0 0 0\n1\n3e38\n1 1 1\n",
         "the mean FA values range from -3e+38 (fiber 0) to 3e+38 (fiber 1), a spread too large for a float"},
        // Found by fuzzing: the spread is finite, but its fiftieth rounded
        // up fifty times passes the largest float at the last bin edge.
        {"last histogram edge", "2\n1\n3.4028235e38\n0 0 0\n1\n0.5\n1 1 1\n",
         "the mean FA values range from 0.5 (fiber 1) to 3.40282e+38 (fiber 0), a spread too large for a float"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Fiber> fibers(1);
        const std::string path = dir.write("big.hhr", c.content);
        const Outcome o = readFiberExportFile(path, fibers);
        ASSERT_FALSE(o.ok());
        // The whole message is compared, including the fiber numbers and the printed bounds.
        EXPECT_EQ(o.message, "\"" + path + "\": " + c.says);
        // The list keeps its single preset entry, so nothing was installed.
        EXPECT_EQ(fibers.size(), 1u);
    }
    // Large values whose measures stay finite are read.
    std::vector<Fiber> fibers;
    // Positions of ±1e18 span 2e18, and mean FA values of ±1e38 spread 2e38; both stay finite, so
    // the file is read.
    ASSERT_TRUE(readFiberExportFile(dir.write("wide.hhr", "2\n1\n-1e38\n-1e18 0 0\n1\n1e38\n1e18 0 0\n"), fibers).ok());
    EXPECT_EQ(fibers.size(), 2u);
}

// A class count just below the limit, with the label that implies it, is
// read, written and read back.
TEST(ResultFile, TheLargestAcceptedClassCountRoundTrips) {
    TempDir dir;
    FiberSet set = fiveFiberSet();
    // Label 1048574 implies 1048575 classes, one below the limit of 1048576 that the rejection
    // messages state.
    ASSERT_TRUE(readResultFile(dir.write("a.res", "RES\n5\n2\n0\n1048574\n-1\n0\n1\n"), set).ok());
    EXPECT_EQ(set.classCount, kMaxClassCount - 1);
    // The writer must emit that count in a form the reader accepts again.
    ASSERT_TRUE(writeResultFile(dir.file("b.res"), set).ok());
    FiberSet again = fiveFiberSet();
    const Outcome o = readResultFile(dir.file("b.res"), again);
    ASSERT_TRUE(o.ok()) << o.message;
    EXPECT_EQ(again.labels, set.labels);
    EXPECT_EQ(again.classCount, kMaxClassCount - 1);
}

// Only regular files are read: a FIFO would block the window until some
// process writes to it, a device such as /dev/zero never ends, and a folder
// is no file. A symbolic link is followed and must end in a regular file.
TEST(DataFiles, OnlyRegularFilesAreRead) {
    TempDir dir;
    const std::string fifo = dir.file("pipe");
    // Mode 0600: a FIFO only this user may open.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(dir.file("folder"));
    // Links are followed, so this link must be refused as the device it points to.
    std::filesystem::create_symlink("/dev/zero", dir.file("zero"));
    std::filesystem::create_symlink(dir.file("folder"), dir.file("folder_link"));
    // The target is never created, so the link dangles and the open fails with the system's error
    // text.
    std::filesystem::create_symlink(dir.file("absent"), dir.file("dangling"));
    const struct {
        const char* name;
        std::string path;
        const char* says;
    } kinds[] = {
        {"FIFO", fifo, ": it is a FIFO (named pipe), not a file"},
        {"link to /dev/zero", dir.file("zero"), ": it is a device, not a file"},
        {"device", "/dev/null", ": it is a device, not a file"},
        {"folder", dir.file("folder"), ": it is a folder"},
        {"link to a folder", dir.file("folder_link"), ": it is a folder"},
        {"dangling link", dir.file("dangling"), ": No such file or directory"},
    };
    for (const ReaderCase& r : everyReader(dir)) {
        SCOPED_TRACE(r.name);
        for (const auto& k : kinds) {
            SCOPED_TRACE(k.name);
            FiberSet set = populatedSet();
            const Snapshot before(set);
            const Outcome o = test::readWithin([&] { return r.read(k.path, set); }, fifo);
            ASSERT_FALSE(o.ok());
            // Each kind gets the exact message "Cannot open", the quoted path, then the reason.
            EXPECT_EQ(o.message, "Cannot open \"" + k.path + "\"" + k.says);
            EXPECT_EQ(Snapshot(set), before);
        }
        const std::string link = dir.file(std::string("link_") + r.name);
        // A link ending in the reader's accepted file is followed and read without error.
        std::filesystem::create_symlink(r.fixture, link);
        FiberSet set = populatedSet();
        const Outcome o = r.read(link, set);
        EXPECT_TRUE(o.ok()) << o.message;
    }
}

// The readers parse in the C locale whatever the process locale is: under
// a comma-decimal locale every reader reads its file exactly as in the C
// locale, takes "1.5e-50" (which rounds to 0) and refuses "0,5".
TEST(DataFiles, EveryReaderReadsTheSameUnderACommaDecimalLocale) {
    TempDir dir;
    std::vector<Snapshot> inC;
    // Reference Snapshots taken in the current locale, before the comma locale is set.
    for (const ReaderCase& r : everyReader(dir)) {
        FiberSet set = populatedSet();
        ASSERT_TRUE(r.read(r.fixture, set).ok()) << r.name;
        inC.emplace_back(set);
    }
    const test::ScopedLocale comma(test::kCommaLocale);
    // When the comma locale is missing, the test stops with a message saying so rather than
    // testing nothing.
    ASSERT_TRUE(comma.active()) << test::kMissingCommaLocale;
    // Built again in the same order, so readers[i] pairs with inC[i]; the map file is rewritten
    // with the same content.
    const std::vector<ReaderCase> readers = everyReader(dir);
    for (size_t i = 0; i < readers.size(); ++i) {
        SCOPED_TRACE(readers[i].name);
        FiberSet set = populatedSet();
        const Outcome o = readers[i].read(readers[i].fixture, set);
        ASSERT_TRUE(o.ok()) << o.message;
        EXPECT_EQ(Snapshot(set), inC[i]);
    }

    FiberSet set = populatedSet();
    // 1.5e-50 is below the smallest float and becomes zero; the negative one keeps its sign as -0.
    ASSERT_TRUE(kReadEmbedding(dir.write("tiny.mds", "MDS\n5\n1.5e-50 -1.5e-50\n1 2\n3 4\n5 6\n7 8\n"), set).ok());
    EXPECT_EQ(set.embedding[0].x, 0.0f);
    EXPECT_TRUE(std::signbit(set.embedding[0].y));
    const std::string comma5 = dir.write("comma.mds", "MDS\n5\n0,5 1\n1 2\n3 4\n5 6\n7 8\n");
    const Outcome o = kReadEmbedding(comma5, set);
    ASSERT_FALSE(o.ok());
    EXPECT_EQ(o.message, "\"" + comma5 + "\", line 3: \",5\" is not a number (expected y of point 0)");
}

// Running out of memory at any allocation of a read gives a message and
// leaves the set as it was; nothing escapes to end the program. (A failure
// that a library absorbs on its own, as iostreams do, may leave the read
// complete: then its result is the normal one.)
TEST(DataFiles, RunningOutOfMemoryAnywhereInAReadChangesNothing) {
    TempDir dir;
    for (const ReaderCase& r : everyReader(dir)) {
        SCOPED_TRACE(r.name);
        FiberSet set = populatedSet();
        ASSERT_TRUE(r.read(r.fixture, set).ok());
        const Snapshot normal(set);
        std::optional<Snapshot> before;
        Outcome o;
        // The first callback rebuilds the set and its Snapshot before each round, the second
        // reads, and the third checks the outcome. The returned count is the number of allocations
        // the read made.
        const long allocations = test::failEachAllocationInTurn(
            [&] {
                // Rebuilt each round, because an earlier round that succeeded changed the set.
                set = populatedSet();
                before.emplace(set);
            },
            [&] { o = r.read(r.fixture, set); },
            [&](bool failed) {
                // A success despite the failed allocation must give the same result as a normal
                // read.
                if (o.ok()) {
                    EXPECT_EQ(Snapshot(set), normal);
                    return;
                }
                EXPECT_TRUE(failed) << o.message;
                // A failure is reported as a memory problem, only when an allocation was made to
                // fail, and leaves the set as it was before the read.
                EXPECT_NE(o.message.find("memory"), std::string::npos) << o.message;
                EXPECT_EQ(Snapshot(set), *before);
            });
        // At least one allocation was made to fail, so the loop tested something.
        EXPECT_GT(allocations, 0);
    }
}

// Counts that no file of that size can hold are refused before the values
// are allocated (a 10^12-entry table would otherwise be attempted).
TEST(DataFiles, ImpossibleCountsAreRefusedBeforeAllocation) {
    TempDir dir;
    std::vector<float> table{1.0f};
    // The count of values includes the separator word. For 5 fibers that is 25 + 1 = 26; for
    // 1000000 it is 10^12 + 1.
    const Outcome t = readDistanceTable(dir.write("big.dm", "DM\n1000000\nSPACE\n0.5\t0.5\t\n"), 1000000, true, table);
    ASSERT_FALSE(t.ok());
    EXPECT_NE(t.message.find("line 2: the file ends early: the count 1000000 needs 1000000000001 values"),
              std::string::npos)
        << t.message;
    // The preset single entry survives, so no table was allocated or swapped in.
    EXPECT_EQ(table, std::vector<float>{1.0f});

    std::vector<Point2> points;
    // Two billion points cannot fit in a file holding one line of coordinates.
    const Outcome e = readEmbeddingPoints(dir.write("big.mds", "MDS\n2000000000\n0 0\n"), 2000000000, points);
    ASSERT_FALSE(e.ok());
    EXPECT_NE(e.message.find("line 2: the file ends early: the count 2000000000"), std::string::npos) << e.message;

    std::vector<Fiber> fibers(1);
    struct Case {
        const char* name;
        std::string content;
        const char* says;
    };
    // Each count is checked against the remaining file before storage is sized, and negative
    // counts are refused with the value shown.
    const Case cases[] = {
        {"fiber count", "2000000000\n3\n0.5\n0 0 0\n", "line 1: the file ends early: the count 2000000000"},
        {"sample count", "1\n2000000000\n0.5\n0 0 0\n", "line 2: the file ends early: the count 2000000000"},
        {"negative fiber count", "-1\n", "line 1: the fiber count is negative (-1)"},
        {"negative sample count", "1\n-3\n0.5\n", "line 2: the sample count of fiber 0 is negative (-3)"},
        {"ends inside a fiber", "2\n1\n0.5\n1 2 3\n2\n0.5\n1 2 3\n4 5", "line 8: the file ends early (sample 1 of fiber 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = readFiberExportFile(dir.write("big.hhr", c.content), fibers);
        ASSERT_FALSE(o.ok());
        EXPECT_NE(o.message.find(c.says), std::string::npos) << o.message;
        EXPECT_EQ(fibers.size(), 1u);
    }
}

// A table whose four N x N tables (the file's, two zero tables, the Mean)
// do not fit is refused before reading, leaving the set as it was.
TEST(DistanceMatrixFile, TablesThatDoNotFitAreRefused) {
    FiberSet set = populatedSet();
    const Snapshot before(set);
    {
        // Four 5 x 5 float tables need 4 × 4 × 25 = 400 bytes; a budget of 399 must refuse the
        // read.
        ScopedTableBudget budget(4 * sizeof(float) * 25 - 1);
        const Outcome o = readDistanceMatrixFile(fixture("io_five.dm"), set);
        ASSERT_FALSE(o.ok());
        EXPECT_NE(o.message.find("io_five.dm\": Not enough memory"), std::string::npos) << o.message;
        EXPECT_EQ(Snapshot(set), before);
    }
    // Exactly 400 bytes is enough, so the bound is inclusive.
    ScopedTableBudget budget(4 * sizeof(float) * 25);
    EXPECT_TRUE(readDistanceMatrixFile(fixture("io_five.dm"), set).ok());
}

TEST(DataFiles, ReplaceExtension) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a.b.txt", "a.b.hhr"},
        {"noext", "noext.hhr"},
        {"brain.hhr", "brain.hhr"},
        {"/data/run.v2/fibers", "/data/run.v2/fibers.hhr"},
        {"C:\\data.v2\\brain", "C:\\data.v2\\brain.hhr"},
        {"/data/run.v2/brain.data", "/data/run.v2/brain.hhr"},
        {"trailing.", "trailing.hhr"},
    };
    // Only a dot in the last path part counts, whether it is separated by / or \. A trailing dot
    // is replaced, and a matching extension stays as it is.
    for (const auto& c : cases) EXPECT_EQ(replaceExtension(c.in, ".hhr"), c.out) << c.in;
}

}  // namespace
}  // namespace vardel
