/*
 * Checks the DTI text writer by round trips. Fibers are loaded from a file, read from an export,
 * or built from a tractogram. They are written with writeDtiFile for a chosen list of indices into
 * a temporary folder, then loaded again with loadDtiFile. Each fiber is compared with its source
 * bit for bit through expectSameFiber. The last test covers the refusal of an index past the set
 * and of a path whose folder does not exist.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/dti_reader.h"
#include "data/tractogram_fibers.h"
#include "io/data_files.h"
#include "io/dti_writer.h"
#include "io_test_support.h"

namespace vardel {
namespace {

using test::TempDir;

// VARDEL_FIXTURES and VARDEL_SOURCE_DIR are compile definitions, so the tests find their inputs
// wherever the build runs.
const std::string kFive = std::string(VARDEL_FIXTURES) + "/five_fibers.data";
const std::string kPhantom = std::string(VARDEL_SOURCE_DIR) + "/samples/phantom_small.data";

// Bit patterns, so that -0 and 0 differ and every rounding shows.
template <typename T>
bool sameBits(const T& a, const T& b) {
    // memcmp compares object bytes, so a NaN matches a NaN of the same bits where operator== would
    // fail. For array members the whole array is compared in one call.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// The point count is asserted first, so the loop never indexes past the end of b. The per-fiber
// length and means are compared after all samples.
void expectSameFiber(const Fiber& a, const Fiber& b) {
    ASSERT_EQ(a.points.size(), b.points.size());
    for (size_t k = 0; k < a.points.size(); ++k) {
        SCOPED_TRACE("sample " + std::to_string(k));
        EXPECT_TRUE(sameBits(a.points[k], b.points[k]));
        EXPECT_TRUE(sameBits(a.sample(k).eigenvalues, b.sample(k).eigenvalues));
        EXPECT_TRUE(sameBits(a.sample(k).directions, b.sample(k).directions));
        EXPECT_TRUE(sameBits(a.sample(k).fa, b.sample(k).fa));
    }
    // The first element fixes the std::pair type, and the braced pairs that follow take that same
    // type. On a mismatch, both values are printed.
    for (auto [x, y] : {std::pair{a.length, b.length}, {a.meanFA, b.meanFA},
                        {a.meanCurvature, b.meanCurvature}, {a.meanLinear, b.meanLinear},
                        {a.meanPlanar, b.meanPlanar}, {a.meanSpherical, b.meanSpherical},
                        {a.meanFrameTrace, b.meanFrameTrace}})
        EXPECT_TRUE(sameBits(x, y)) << x << " vs " << y;
}

TEST(DtiWriter, WrittenFibersLoadBackBitForBit) {
    for (const std::string& source : {kFive, kPhantom}) {
        SCOPED_TRACE(source);
        FiberSet original;
        ASSERT_TRUE(loadDtiFile(original, source).ok());
        // The indices 0, 1, ..., n-1 in order, so fiber i of the written file must match fiber i
        // of the original.
        std::vector<int> all(static_cast<size_t>(original.fiberCount()));
        for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);

        TempDir dir;
        const std::string path = dir.file("out.data");
        ASSERT_TRUE(writeDtiFile(path, original, all).ok());
        FiberSet again;
        // The outcome is kept so that its message can be shown if the reload fails.
        const Outcome loaded = loadDtiFile(again, path);
        ASSERT_TRUE(loaded.ok()) << loaded.message;
        ASSERT_EQ(again.fiberCount(), original.fiberCount());
        for (size_t i = 0; i < all.size(); ++i) {
            SCOPED_TRACE("fiber " + std::to_string(i));
            expectSameFiber(original.fibers[i], again.fibers[i]);
        }
    }
}

TEST(DtiWriter, WritesTheChosenFibersInTheGivenOrder) {
    FiberSet original;
    ASSERT_TRUE(loadDtiFile(original, kFive).ok());
    TempDir dir;
    const std::string path = dir.file("two.data");
    // Output position i holds chosen[i], so the reloaded fibers 0 and 1 must be the original
    // fibers 3 and 0.
    ASSERT_TRUE(writeDtiFile(path, original, {3, 0}).ok());
    FiberSet again;
    ASSERT_TRUE(loadDtiFile(again, path).ok());
    ASSERT_EQ(again.fiberCount(), 2);
    expectSameFiber(original.fibers[3], again.fibers[0]);
    expectSameFiber(original.fibers[0], again.fibers[1]);
}

TEST(DtiWriter, FibersRebuiltFromAnExportKeepTheirMeanFa) {
    // An export holds positions and a mean FA only: written as DTI text and
    // read back, the fibers keep that mean.
    TempDir dir;
    // The text reads as two fibers: three points with mean FA 0.625, then one point (4, 4, 4) with
    // 0.3.
    const std::string exported =
        dir.write("f.hhr", "2\n3\n0.625000\n0 0 0\n1 0 0\n2 1 0\n1\n0.300000\n4 4 4\n");
    FiberSet set;
    ASSERT_TRUE(readFiberExportFile(exported, set.fibers).ok());
    const std::string path = dir.file("f.data");
    ASSERT_TRUE(writeDtiFile(path, set, {0, 1}).ok());
    FiberSet again;
    ASSERT_TRUE(loadDtiFile(again, path).ok());
    ASSERT_EQ(again.fiberCount(), 2);
    // 0.625 is exact in float. The check on 0.3f needs the written text to parse back to the same
    // float as the literal.
    EXPECT_EQ(again.fibers[0].meanFA, 0.625f);
    EXPECT_EQ(again.fibers[1].meanFA, 0.3f);
    // The third point (2, 1, 0) must pass through both the export and the DTI text unchanged.
    EXPECT_TRUE(sameBits(again.fibers[0].points[2], set.fibers[0].points[2]));
}

// Fibers of a tractogram read without tensors keep no samples: written as
// DTI text they carry the default sample at every point, and read back
// they are the same fibers with the same means.
TEST(DtiWriter, FibersWithoutSamplesWriteDefaultSamples) {
    Tractogram t;
    // The positions are flat xyz triples: twelve floats make four points.
    t.positions = {0.5f, -1.25f, 2, 1.5f, -1, 2.5f, 3, 0.1f, 2, 7, 7, 7};
    // Offsets {0, 3, 4} split them into streamline 0 with points 0 to 2 and streamline 1 with the
    // single point (7, 7, 7).
    t.offsets = {0, 3, 4};
    NoProgress progress;
    TractogramFibers built;
    // No tensor image is given, so the fibers come out without samples, as the next assertion
    // checks.
    ASSERT_TRUE(fibersFromTractogram(std::move(t), nullptr, progress, built).ok());
    FiberSet set;
    installTractogramFibers(set, std::move(built), {});
    ASSERT_TRUE(set.fibers[0].samples.empty());

    TempDir dir;
    const std::string path = dir.file("plain.data");
    ASSERT_TRUE(writeDtiFile(path, set, {0, 1}).ok());
    FiberSet again;
    const Outcome loaded = loadDtiFile(again, path);
    ASSERT_TRUE(loaded.ok()) << loaded.message;
    ASSERT_EQ(again.fiberCount(), 2);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE("fiber " + std::to_string(i));
        expectSameFiber(set.fibers[i], again.fibers[i]);
    }
    // After the reload, the three-point fiber has one sample per point, and its mean FA is 0.
    EXPECT_EQ(again.fibers[0].samples.size(), 3u);
    EXPECT_EQ(again.fibers[0].meanFA, 0.0f);
}

TEST(DtiWriter, RefusesAnIndexWithoutAFiberAndAnUnwritablePath) {
    FiberSet set;
    ASSERT_TRUE(loadDtiFile(set, kFive).ok());
    TempDir dir;
    const std::string path = dir.file("x.data");
    // Index 5 lies past the set. The writer must name it in the message.
    const Outcome bad = writeDtiFile(path, set, {0, 5});
    EXPECT_FALSE(bad.ok());
    EXPECT_NE(bad.message.find("no fiber 5"), std::string::npos) << bad.message;
    // A refused write leaves no file behind, not even a partial one.
    EXPECT_FALSE(std::filesystem::exists(path));
    // The writer does not create the missing parent folders, so the write fails.
    EXPECT_FALSE(writeDtiFile(dir.file("missing/folder/x.data"), set, {0}).ok());
}

}  // namespace
}  // namespace vardel
