#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "io/io_test_support.h"
#include "io/tck_file.h"
#include "io/tractogram_files.h"
#include "io/trk_file.h"
#include "tractography_test_support.h"

namespace vardel {
namespace {

using test::Bytes;
using test::expectRefused;
using test::TempDir;
using test::untouchedMarker;
using test::valuesOf;

// A TrackVis file of two streamlines (2 and 1 points) with one scalar "fa"
// and one property "w"; voxels of 2 mm, vox_to_ras moves by -10, so that a
// point's world coordinates are its voxel-millimetre ones minus 11.
std::string trkFile(bool bigEndian = false) {
    Bytes b{std::string(1000, '\0'), bigEndian};
    b.data.replace(0, 5, "TRACK");
    for (size_t a = 0; a < 3; ++a) {
        b.set<int16_t>(6 + 2 * a, 10);
        b.set<float>(12 + 4 * a, 2.0f);
    }
    b.set<int16_t>(36, 1);
    b.data.replace(38, 2, "fa");
    b.set<int16_t>(238, 1);
    b.data.replace(240, 1, "w");
    const float affine[16] = {2, 0, 0, -10, 0, 2, 0, -10, 0, 0, 2, -10, 0, 0, 0, 1};
    for (size_t k = 0; k < 16; ++k) b.set<float>(440 + 4 * k, affine[k]);
    b.data.replace(948, 3, "RAS");
    b.set<int32_t>(988, 2);
    b.set<int32_t>(992, 2);
    b.set<int32_t>(996, 1000);
    b.put<int32_t>(2);
    for (float v : {11.0f, 12.0f, 13.0f, 0.5f, 14.0f, 15.0f, 16.0f, 0.25f, 7.0f}) b.put(v);
    b.put<int32_t>(1);
    for (float v : {20.0f, 21.0f, 22.0f, 0.75f, 8.0f}) b.put(v);
    return b.data;
}

const std::vector<float> kTrkWorld = {0, 1, 2, 3, 4, 5, 9, 10, 11};

TEST(TrkFile, ReadsPointsScalarsAndPropertiesInEitherByteOrder) {
    TempDir dir;
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        Tractogram t;
        const Outcome o = readTrkFile(dir.write("a.trk", trkFile(big)), t);
        ASSERT_TRUE(o.ok()) << o.message;
        EXPECT_EQ(t.positions, kTrkWorld);
        EXPECT_EQ(t.offsets, (std::vector<uint64_t>{0, 2, 3}));
        ASSERT_EQ(t.pointData.size(), 1u);
        EXPECT_EQ(t.pointData[0].name, "fa");
        EXPECT_EQ(valuesOf(t.pointData[0]), (std::vector<float>{0.5f, 0.25f, 0.75f}));
        ASSERT_EQ(t.streamlineData.size(), 1u);
        EXPECT_EQ(valuesOf(t.streamlineData[0]), (std::vector<float>{7, 8}));
        EXPECT_EQ(t.space.voxelOrder, "RAS");
        EXPECT_EQ(t.space.dimensions, (std::array<int, 3>{10, 10, 10}));
        EXPECT_TRUE(t.warnings.empty());
    }
    // A count of 0 means: read to the end of the file.
    std::string open = trkFile();
    open.replace(988, 4, std::string(4, '\0'));
    Tractogram t;
    ASSERT_TRUE(readTrkFile(dir.write("open.trk", open), t).ok());
    EXPECT_EQ(t.streamlineCount(), 2u);
    // Version 1 records no vox_to_ras; an empty voxel order is TrackVis's LPS.
    std::string old = trkFile();
    Bytes b{old};
    b.set<int32_t>(992, 1);
    b.data.replace(948, 4, std::string(4, '\0'));
    ASSERT_TRUE(readTrkFile(dir.write("old.trk", b.data), t).ok());
    ASSERT_EQ(t.warnings.size(), 2u);
    EXPECT_NE(t.warnings[0].find("no vox_to_ras"), std::string::npos);
    EXPECT_NE(t.warnings[1].find("LPS is assumed"), std::string::npos);
}

TEST(TrkFile, RefusesDamagedOrInconsistentFilesChangingNothing) {
    const struct {
        const char* name;
        void (*damage)(Bytes&);
        const char* says;
    } kCases[] = {
        {"header cut short", [](Bytes& b) { b.data.resize(999); }, "too short for the 1000-byte header"},
        {"wrong magic", [](Bytes& b) { b.data[0] = 'X'; }, "does not start with TRACK"},
        {"header size", [](Bytes& b) { b.set<int32_t>(996, 999); }, "header size field is not 1000"},
        {"version 4", [](Bytes& b) { b.set<int32_t>(992, 4); }, "version 4"},
        {"voxel size 0", [](Bytes& b) { b.set<float>(16, 0.0f); }, "voxel size 2 is 0"},
        {"voxel size NaN", [](Bytes& b) { b.set<float>(12, std::nanf("")); }, "voxel size 1"},
        {"singular vox_to_ras", [](Bytes& b) { b.set<float>(440, 0.0f); }, "singular"},
        {"vox_to_ras not finite", [](Bytes& b) { b.set<float>(444, INFINITY); }, "vox_to_ras holds"},
        {"vox_to_ras of denormals",
         [](Bytes& b) {
             for (size_t k : {0, 5, 10, 15}) b.set<float>(440 + 4 * k, 1e-40f);
         },
         "vox_to_ras holds a denormal number"},
        {"voxel order", [](Bytes& b) { b.data.replace(948, 3, "RRS"); }, "voxel order 'RRS'"},
        {"negative count", [](Bytes& b) { b.set<int32_t>(988, -1); }, "count -1 is negative"},
        {"more streamlines stated", [](Bytes& b) { b.set<int32_t>(988, 3); }, "before the point count of streamline 3"},
        {"data after the last", [](Bytes& b) { b.put<int32_t>(0); }, "4 bytes follow the last"},
        {"cut inside a streamline", [](Bytes& b) { b.data.resize(b.data.size() - 4); },
         "ends inside streamline 2 of 2"},
        {"negative point count", [](Bytes& b) { b.set<int32_t>(1000, -2); }, "negative point count -2"},
        {"huge point count", [](Bytes& b) { b.set<int32_t>(1000, 0x7fffffff); }, "bytes, 60 are left"},
        {"coordinate NaN", [](Bytes& b) { b.set<float>(1008, std::nanf("")); }, "point 1 of streamline 1"},
        {"names beyond the count", [](Bytes& b) { b.data.replace(38, 4, std::string("fa\0" "3", 4)); },
         "more values (3) than the header's count 1"},
        {"negative scalar count", [](Bytes& b) { b.set<int16_t>(36, -1); }, "is negative"},
        // Written back, the unnamed value would make a second 'scalars'.
        {"unnamed values under a taken name",
         [](Bytes& b) {
             b.data.replace(38, 7, "scalars");
             b.set<int16_t>(36, 2);
         },
         "would be named 'scalars', as an array already is"},
    };
    TempDir dir;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Bytes b{trkFile()};
        c.damage(b);
        const std::string path = dir.write("damaged.trk", b.data);
        Tractogram t = untouchedMarker();
        expectRefused(readTrkFile(path, t), path, c.says, t);
    }
    Tractogram t = untouchedMarker();
    expectRefused(readTrkFile(dir.file(""), t), dir.file(""), "it is a folder", t);
}

TEST(TrkFile, WrittenFilesReadBackWithTheirSpaceAndArrays) {
    TempDir dir;
    Tractogram t;
    ASSERT_TRUE(readTrkFile(dir.write("a.trk", trkFile()), t).ok());
    const std::string out = dir.file("out.trk");
    ASSERT_TRUE(writeTrkFile(out, t).ok());
    Tractogram back;
    ASSERT_TRUE(readTrkFile(out, back).ok());
    EXPECT_EQ(back.positions, t.positions);
    EXPECT_EQ(back.offsets, t.offsets);
    EXPECT_EQ(valuesOf(back.pointData[0]), valuesOf(t.pointData[0]));
    EXPECT_EQ(valuesOf(back.streamlineData[0]), valuesOf(t.streamlineData[0]));
    EXPECT_EQ(back.space.voxelToRasmm, t.space.voxelToRasmm);
    EXPECT_EQ(back.space.voxelOrder, "RAS");

    // What the format cannot name is refused before a byte is written.
    Tractogram crowded = t;
    crowded.pointData[0].name = "a name of 21 letters";
    crowded.pointData[0].components = 2;  // "name\0" "2" needs 22 bytes
    crowded.pointData[0].bytes.resize(2 * crowded.pointData[0].bytes.size());
    EXPECT_FALSE(writeTrkFile(dir.file("crowded.trk"), crowded).ok());
    crowded = t;
    for (char k = 'a'; k < 'k'; ++k) {
        crowded.pointData.push_back(t.pointData[0]);
        crowded.pointData.back().name += k;
    }
    const Outcome o = writeTrkFile(dir.file("crowded.trk"), crowded);
    EXPECT_NE(o.message.find("at most 10"), std::string::npos) << o.message;
    EXPECT_FALSE(std::filesystem::exists(dir.file("crowded.trk")));
    // A space that takes a point beyond a float in voxel millimetres (a
    // scale of 1e-9 makes 9e29 mm 9e38 voxel millimetres) would write
    // infinite coordinates.
    Tractogram tiny = t;
    tiny.space.voxelToRasmm = {1e-9, 0, 0, 0, 0, 1e-9, 0, 0, 0, 0, 1e-9, 0, 0, 0, 0, 1};
    tiny.space.voxelSizes = {1, 1, 1};
    tiny.positions[6] = 9e29f;
    const Outcome far = writeTrkFile(dir.file("far.trk"), tiny);
    EXPECT_NE(far.message.find("point 3 lies beyond what a float holds"), std::string::npos) << far.message;
    EXPECT_FALSE(std::filesystem::exists(dir.file("far.trk")));
    // What is written reads back: near a float's limit, a point is either
    // refused or written so that it returns finite (FLT_MAX through a scale
    // of 1.1 once rounded beyond a float on the way back).
    for (const double scale : {1.1, 0.3, 3.0, 7.0})
        for (const float x : {std::numeric_limits<float>::max(), 3.3994207e38f}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << ", x " << x);
            Tractogram edge;
            edge.space.voxelToRasmm = {scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, 1};
            edge.space.voxelSizes = {1, 1, 1};
            edge.space.voxelOrder = "RAS";
            edge.positions = {x, 1, 2};
            edge.offsets = {0, 1};
            const std::string path = dir.file("edge.trk");
            std::filesystem::remove(path);
            if (!writeTrkFile(path, edge).ok()) continue;
            Tractogram back;
            const Outcome read = readTrkFile(path, back);
            EXPECT_TRUE(read.ok()) << read.message;
        }
}

// An MRtrix file of two streamlines (2 and 1 points) in `datatype`, its
// points from byte 256 on.
std::string tckFile(const std::string& datatype, const std::string& extraHeader = "", bool endMarker = true) {
    std::string header = "mrtrix tracks\n" + extraHeader + "datatype: " + datatype + "\ncount: 2\nfile: . 256\nEND\n";
    header.resize(256, ' ');
    Bytes b{header, datatype.ends_with("BE")};
    const bool wide = datatype.starts_with("Float64");
    auto point = [&](double x, double y, double z) {
        for (double v : {x, y, z}) wide ? b.put(v) : b.put(static_cast<float>(v));
    };
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = HUGE_VAL;
    point(1.5, -2, 3);
    point(4, 5.25, -6);
    point(nan, nan, nan);
    point(7, 8, 9);
    point(nan, nan, nan);
    if (endMarker) point(inf, inf, inf);
    return b.data;
}

TEST(TckFile, ReadsEveryDatatypeAndKeepsTheOtherHeaderLines) {
    TempDir dir;
    for (const char* datatype : {"Float32LE", "Float32BE", "Float64LE", "Float64BE"}) {
        SCOPED_TRACE(datatype);
        Tractogram t;
        const Outcome o = readTckFile(dir.write("a.tck", tckFile(datatype, "step_size: 0.5\nsource: x.mif\n")), t);
        ASSERT_TRUE(o.ok()) << o.message;
        EXPECT_EQ(t.positions, (std::vector<float>{1.5f, -2, 3, 4, 5.25f, -6, 7, 8, 9}));
        EXPECT_EQ(t.offsets, (std::vector<uint64_t>{0, 2, 3}));
        ASSERT_EQ(t.headerFields.size(), 2u);
        EXPECT_EQ(t.headerFields[0], (std::pair<std::string, std::string>{"step_size", "0.5"}));
    }
    // Written back: the kept lines, a fresh count; bytes after the end
    // marker are not part of the data.
    Tractogram t;
    ASSERT_TRUE(readTckFile(dir.write("a.tck", tckFile("Float32LE", "step_size: 0.5\n") + "junk"), t).ok());
    const std::string out = dir.file("out.tck");
    ASSERT_TRUE(writeTckFile(out, t).ok());
    const std::string text = test::readText(out);
    EXPECT_EQ(text.rfind("mrtrix tracks\nstep_size: 0.5\ndatatype: Float32LE\ncount: 2\nfile: . ", 0), 0u) << text;
    Tractogram back;
    ASSERT_TRUE(readTckFile(out, back).ok());
    EXPECT_EQ(back.positions, t.positions);
    EXPECT_EQ(back.offsets, t.offsets);
    EXPECT_EQ(back.headerFields, t.headerFields);
}

TEST(TckFile, RefusesDamagedOrInconsistentFilesChangingNothing) {
    const auto cut = [](std::string s, size_t n) { return s.substr(0, s.size() - n); };
    const struct {
        const char* name;
        std::string file;
        const char* says;
    } kCases[] = {
        {"not a track file", "mrtrix image\nEND\n", "does not start with the line 'mrtrix tracks'"},
        {"no END", "mrtrix tracks\ndatatype: Float32LE\n", "ends without an END line"},
        {"a line without a key", "mrtrix tracks\njust words\nEND\n", "header line 2 is neither"},
        {"unknown datatype", tckFile("Int16LE"), "datatype 'Int16LE'"},
        {"data elsewhere", "mrtrix tracks\nfile: tracks.dat 0\nEND\n", "in another file ('tracks.dat')"},
        {"offset beyond the end", "mrtrix tracks\nfile: . 99999\nEND\n", "lies beyond the file's end"},
        {"offset inside the header", "mrtrix tracks\nfile: . 3\nEND\n", "lies inside the header"},
        {"datatype twice", "mrtrix tracks\ndatatype: Float32LE\ndatatype: Float32LE\nEND\n", "gives 'datatype' twice"},
        {"count not a number", "mrtrix tracks\ncount: many\nEND\n", "count 'many'"},
        {"no end marker", tckFile("Float32LE", "", false), "without the end marker"},
        {"cut inside a point", cut(tckFile("Float32LE", "", false), 4), "last 8 bytes are part of a point"},
        {"count twice", tckFile("Float32LE", "count: 5\n"), "gives 'count' twice"},
        {"half a separator", [] {
             std::string s = tckFile("Float32LE");
             Bytes b{s};
             b.set<float>(256, std::nanf(""));
             return b.data;
         }(),
         "byte 256 (streamline 1) has a coordinate"},
    };
    TempDir dir;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("damaged.tck", c.file);
        Tractogram t = untouchedMarker();
        expectRefused(readTckFile(path, t), path, c.says, t);
    }
    // The header's count must match the streamlines found.
    std::string wrongCount = tckFile("Float32LE");
    wrongCount.replace(wrongCount.find("count: 2"), 8, "count: 3");
    const std::string path = dir.write("count.tck", wrongCount);
    Tractogram t = untouchedMarker();
    expectRefused(readTckFile(path, t), path, "count 3 differs from the 2 streamlines", t);
}

TEST(TractogramFiles, EndingsChooseTheFormatInAnyCase) {
    for (const char* p : {"a.trk", "/x/B.TRK", "c.Tck", "d.trx"}) EXPECT_TRUE(isTractogramPath(p)) << p;
    for (const char* p : {"a.data", "trk", "a.trk.gz", "a.tckx"}) EXPECT_FALSE(isTractogramPath(p)) << p;
    TempDir dir;
    Tractogram t;
    EXPECT_FALSE(readTractogramFile(dir.write("a.txt", "x"), t).ok());
    t.offsets = {0};
    EXPECT_FALSE(writeTractogramFile(dir.file("a.vtk"), t).ok());
    std::vector<std::string> dropped;
    t.pointData.push_back({"fa", ScalarType::Float32, 1, {}});
    t.groups.push_back({"g", {}});
    ASSERT_TRUE(writeTractogramFile(dir.file("a.TCK"), t, &dropped).ok());
    EXPECT_EQ(dropped, (std::vector<std::string>{"per-point arrays (fa)", "1 streamline groups"}));
}

}  // namespace
}  // namespace vardel
