// TRX archives written by hand (libzip, entries stored or deflated) in the
// layout the TRX format defines, and the reader's refusals.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "io/io_test_support.h"
#include "io/trx_file.h"
#include "support/allocation_failure.h"
#include "tractography_test_support.h"

namespace vardel {
namespace {

using test::expectRefused;
using test::TempDir;
using test::untouchedMarker;
using test::valuesOf;

struct Entry {
    std::string bytes;
    bool deflate = false;
};
using Archive = std::map<std::string, Entry>;

// The bytes of entry `name` of the archive at `path`; empty when missing.
std::string entryOf(const std::string& path, const std::string& name) {
    int code = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!z) return {};
    std::string bytes;
    zip_stat_t st;
    if (zip_stat(z, name.c_str(), 0, &st) == 0) {
        bytes.resize(static_cast<size_t>(st.size));
        zip_file_t* f = zip_fopen(z, name.c_str(), 0);
        if (!f || zip_fread(f, bytes.data(), bytes.size()) != static_cast<zip_int64_t>(bytes.size())) bytes.clear();
        if (f) zip_fclose(f);
    }
    zip_discard(z);
    return bytes;
}

template <typename T>
std::vector<uint64_t> integers(const std::string& bytes) {
    std::vector<uint64_t> out(bytes.size() / sizeof(T));
    for (size_t k = 0; k < out.size(); ++k) {
        T v;
        std::memcpy(&v, bytes.data() + k * sizeof(T), sizeof v);
        out[k] = v;
    }
    return out;
}

void writeZip(const std::string& path, const Archive& entries) {
    int code = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_TRUE(z) << code;
    for (const auto& [name, e] : entries) {
        zip_source_t* s = zip_source_buffer(z, e.bytes.data(), e.bytes.size(), 0);
        const zip_int64_t index = zip_file_add(z, name.c_str(), s, ZIP_FL_OVERWRITE);
        ASSERT_GE(index, 0) << name;
        zip_set_file_compression(z, static_cast<zip_uint64_t>(index), e.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    }
    ASSERT_EQ(zip_close(z), 0);
}

template <typename T>
std::string raw(const std::vector<T>& values) {
    return std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
}

// Five vertices in two streamlines (2 and 3), values a half float holds
// exactly.
const std::vector<float> kPositions = {0.5f, -1.25f, 2, 100.5f, 0, -3, 7, 8, 9, -0.125f, 1024, 6, 1, 2, 3};
const std::vector<uint16_t> kPositionsHalf = {0x3800, 0xbd00, 0x4000, 0x5648, 0x0000, 0xc200, 0x4700, 0x4800,
                                              0x4880, 0xb000, 0x6400, 0x4600, 0x3c00, 0x4000, 0x4200};

std::string header(const std::string& vertices = "5", const std::string& streamlines = "2") {
    return "{\"DIMENSIONS\": [10, 20, 30], \"VOXEL_TO_RASMM\": [[2, 0, 0, -10], [0, 2, 0, -20], [0, 0, 2, -30], "
           "[0, 0, 0, 1]], \"NB_VERTICES\": " +
           vertices + ", \"NB_STREAMLINES\": " + streamlines + "}";
}

// The layout of the TRX format's own example: float16 positions, uint32 offsets,
// per-vertex, per-streamline and group arrays, per-group data.
Archive fullArchive(bool deflate) {
    Archive a;
    a["header.json"] = {header(), deflate};
    a["positions.3.float16"] = {raw(kPositionsHalf), deflate};
    a["offsets.uint32"] = {raw(std::vector<uint32_t>{0, 2}), deflate};
    a["dpv/fa.float16"] = {raw(std::vector<uint16_t>{0x3800, 0x3400, 0x3a00, 0x3c00, 0x0000}), deflate};
    a["dpv/colors.3.uint8"] = {raw(std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}), deflate};
    a["dps/weight.float64"] = {raw(std::vector<double>{0.25, 4}), deflate};
    a["groups/CC.uint32"] = {raw(std::vector<uint32_t>{1}), deflate};
    a["groups/all.uint16"] = {raw(std::vector<uint16_t>{0, 1}), deflate};
    a["dpg/CC/mean_fa.float32"] = {raw(std::vector<float>{0.5f}), deflate};
    return a;
}

TEST(TrxFile, ReadsTheFormatsExampleLayoutStoredOrDeflated) {
    TempDir dir;
    for (const bool deflate : {false, true}) {
        SCOPED_TRACE(deflate ? "deflated" : "stored");
        const std::string path = dir.file("full.trx");
        writeZip(path, fullArchive(deflate));
        Tractogram t;
        const Outcome o = readTrxFile(path, t);
        ASSERT_TRUE(o.ok()) << o.message;
        EXPECT_EQ(t.positions, kPositions);
        EXPECT_EQ(t.offsets, (std::vector<uint64_t>{0, 2, 5}));
        ASSERT_EQ(t.pointData.size(), 2u);
        EXPECT_EQ(t.pointData[0].name, "colors");
        EXPECT_EQ(t.pointData[0].components, 3);
        EXPECT_EQ(t.pointData[0].type, ScalarType::UInt8);
        EXPECT_EQ(valuesOf(t.pointData[1]), (std::vector<float>{0.5f, 0.25f, 0.75f, 1.0f, 0.0f}));
        ASSERT_EQ(t.streamlineData.size(), 1u);
        EXPECT_EQ(valuesOf(t.streamlineData[0]), (std::vector<float>{0.25f, 4.0f}));
        ASSERT_EQ(t.groups.size(), 2u);
        EXPECT_EQ(t.groups[0].name, "CC");
        EXPECT_EQ(t.groups[0].members, (std::vector<uint32_t>{1}));
        EXPECT_EQ(t.groups[1].members, (std::vector<uint32_t>{0, 1}));
        EXPECT_EQ(t.space.dimensions, (std::array<int, 3>{10, 20, 30}));
        EXPECT_EQ(t.space.voxelToRasmm[7], -20.0);
        EXPECT_EQ(t.space.voxelSizes[1], 2.0f);
        ASSERT_EQ(t.warnings.size(), 1u);
        EXPECT_NE(t.warnings[0].find("dpg/"), std::string::npos);
    }
    // float32 and float64 positions, uint64 offsets, the positions' "3"
    // left out; entries of other kinds are named in a warning.
    for (const char* positions : {"positions.3.float32", "positions.float64"}) {
        SCOPED_TRACE(positions);
        Archive a;
        a["header.json"] = {header()};
        a[positions] = {std::string(positions).ends_with("32") ? raw(kPositions)
                                                                : raw(std::vector<double>(kPositions.begin(), kPositions.end()))};
        a["offsets.uint64"] = {raw(std::vector<uint64_t>{0, 2}), true};
        a["README.txt"] = {"notes"};
        a["dps/algo.json"] = {"{}"};
        const std::string path = dir.file("other.trx");
        writeZip(path, a);
        Tractogram t;
        ASSERT_TRUE(readTrxFile(path, t).ok());
        EXPECT_EQ(t.positions, kPositions);
        EXPECT_EQ(t.offsets, (std::vector<uint64_t>{0, 2, 5}));
        ASSERT_EQ(t.warnings.size(), 1u);
        EXPECT_NE(t.warnings[0].find("README.txt, dps/algo.json"), std::string::npos) << t.warnings[0];
    }
}

TEST(TrxFile, WrittenArchivesReadBackUnchanged) {
    TempDir dir;
    writeZip(dir.file("full.trx"), fullArchive(false));
    Tractogram t;
    ASSERT_TRUE(readTrxFile(dir.file("full.trx"), t).ok());
    t.warnings.clear();
    const std::string out = dir.file("out.trx");
    ASSERT_TRUE(writeTrxFile(out, t).ok());
    Tractogram back;
    ASSERT_TRUE(readTrxFile(out, back).ok());
    EXPECT_EQ(back.positions, t.positions);
    EXPECT_EQ(back.offsets, t.offsets);
    ASSERT_EQ(back.pointData.size(), t.pointData.size());
    for (size_t k = 0; k < t.pointData.size(); ++k) {
        EXPECT_EQ(back.pointData[k].name, t.pointData[k].name);
        EXPECT_EQ(back.pointData[k].type, t.pointData[k].type);
        EXPECT_EQ(back.pointData[k].bytes, t.pointData[k].bytes);
    }
    EXPECT_EQ(back.streamlineData[0].bytes, t.streamlineData[0].bytes);
    EXPECT_EQ(back.groups[1].members, t.groups[1].members);
    EXPECT_EQ(back.space.voxelToRasmm, t.space.voxelToRasmm);
    EXPECT_EQ(back.space.dimensions, t.space.dimensions);
    EXPECT_TRUE(back.warnings.empty());
}

// The format's reference library writes NB_STREAMLINES + 1 offsets, the
// last one NB_VERTICES, and reads no others: its file reads here, and what
// we write has its layout. Files without the closing offset read as well
// (the archives above).
TEST(TrxFile, ReadsAndWritesTheReferenceLibrarysClosingOffset) {
    const std::string reference = test::fixture("trx_reference_five.trx");
    Tractogram t;
    const Outcome o = readTrxFile(reference, t);
    ASSERT_TRUE(o.ok()) << o.message;
    EXPECT_EQ(t.offsets, (std::vector<uint64_t>{0, 3, 10, 14, 26, 28}));
    ASSERT_EQ(t.positions.size(), 84u);
    EXPECT_EQ(t.positions[0], 10.007637023925781f);
    EXPECT_EQ(t.positions[83], -25.555801391601562f);
    ASSERT_EQ(t.pointData.size(), 2u);
    EXPECT_EQ(t.pointData[0].name, "colors");
    EXPECT_EQ(t.pointData[0].components, 3);
    ASSERT_EQ(t.streamlineData.size(), 2u);
    EXPECT_EQ(valuesOf(t.streamlineData[0]), (std::vector<float>{0, 1, 2, 3, 4}));
    EXPECT_EQ(t.space.dimensions, (std::array<int, 3>{80, 90, 70}));
    EXPECT_TRUE(t.warnings.empty());

    TempDir dir;
    const std::string ours = dir.file("ours.trx");
    ASSERT_TRUE(writeTrxFile(ours, t).ok());
    EXPECT_EQ(integers<uint64_t>(entryOf(ours, "offsets.uint64")),
              integers<uint32_t>(entryOf(reference, "offsets.uint32")));
    for (const char* name : {"positions.3.float32", "dpv/fa.float32", "dpv/colors.3.float32", "dps/len.float32"})
        EXPECT_EQ(entryOf(ours, name), entryOf(reference, name)) << name;
    Tractogram back;
    ASSERT_TRUE(readTrxFile(ours, back).ok());
    EXPECT_EQ(back.offsets, t.offsets);
}

// An entry whose stated unpacked size is a lie (240 MB from 240 kB of
// deflated noise, within what deflate could pack) costs only the memory
// of the bytes it really unpacks to.
TEST(TrxFile, AnEntryLyingAboutItsSizeAllocatesOnlyWhatItHolds) {
    constexpr uint32_t kVertices = 20'000'000, kStated = 12 * kVertices;
    std::string noise(240 * 1024, '\0');
    uint32_t seed = 12345;
    for (char& c : noise) c = static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24);
    Archive a;
    a["header.json"] = {header(std::to_string(kVertices), "1")};
    a["positions.3.float32"] = {noise, true};
    a["offsets.uint32"] = {raw(std::vector<uint32_t>{0})};
    TempDir dir;
    const std::string path = dir.file("lying.trx");
    writeZip(path, a);
    // The unpacked size in the entry's local header (byte 22) and in its
    // central directory record (byte 24), each followed by the name.
    std::string bytes = test::readText(path);
    int patched = 0;
    for (const auto& [signature, at] : {std::pair{std::string("PK\x03\x04"), 22}, {std::string("PK\x01\x02"), 24}})
        for (size_t p = bytes.find(signature); p != std::string::npos; p = bytes.find(signature, p + 1)) {
            const size_t name = p + (at == 22 ? 30 : 46);
            if (bytes.compare(name, 19, "positions.3.float32") != 0) continue;
            std::memcpy(&bytes[p + static_cast<size_t>(at)], &kStated, 4);
            ++patched;
        }
    ASSERT_EQ(patched, 2);
    dir.write("lying.trx", bytes);

    test::resetLargestAllocation();
    Tractogram t = untouchedMarker();
    expectRefused(readTrxFile(path, t), path, "positions.3.float32 is damaged or cut short", t);
    EXPECT_LT(test::largestAllocation(), size_t{16} << 20);
}

TEST(TrxFile, RefusesDamagedOrInconsistentArchivesChangingNothing) {
    const struct {
        const char* name;
        void (*damage)(Archive&);
        const char* says;
    } kCases[] = {
        {"no header", [](Archive& a) { a.erase("header.json"); }, "no header.json"},
        {"header not JSON", [](Archive& a) { a["header.json"].bytes = "{\"NB_VERTICES\": 5,"; }, "not valid JSON"},
        {"vertex count missing", [](Archive& a) { a["header.json"].bytes = "{\"NB_STREAMLINES\": 2}"; },
         "no NB_VERTICES"},
        {"vertex count a string", [](Archive& a) { a["header.json"].bytes = header("\"5\""); },
         "NB_VERTICES is not a whole number"},
        {"affine of three rows",
         [](Archive& a) {
             a["header.json"].bytes = "{\"DIMENSIONS\": [1, 1, 1], \"VOXEL_TO_RASMM\": [[1, 0, 0, 0], [0, 1, 0, 0], "
                                      "[0, 0, 1, 0]], \"NB_VERTICES\": 5, \"NB_STREAMLINES\": 2}";
         },
         "VOXEL_TO_RASMM is not four rows"},
        {"more vertices stated", [](Archive& a) { a["header.json"].bytes = header("6"); },
         "6 vertices need 36"},
        {"vertices without streamlines", [](Archive& a) { a["header.json"].bytes = header("5", "0"); },
         "but no streamlines"},
        {"positions of int16", [](Archive& a) { a["positions.3.int16"] = a["positions.3.float16"]; a.erase("positions.3.float16"); },
         "must be float16, float32 or float64"},
        {"two positions", [](Archive& a) { a["positions.3.float32"] = {raw(kPositions)}; }, "two positions arrays"},
        {"no positions", [](Archive& a) { a.erase("positions.3.float16"); }, "no positions array"},
        {"no offsets", [](Archive& a) { a.erase("offsets.uint32"); }, "no offsets array"},
        {"offsets of float", [](Archive& a) { a["offsets.float32"] = a["offsets.uint32"]; a.erase("offsets.uint32"); },
         "uint32 or uint64"},
        {"first offset", [](Archive& a) { a["offsets.uint32"].bytes = raw(std::vector<uint32_t>{1, 2}); },
         "does not start at vertex 0"},
        {"decreasing offsets",
         [](Archive& a) {
             a["header.json"].bytes = header("5", "3");
             a["offsets.uint32"].bytes = raw(std::vector<uint32_t>{0, 3, 2});
         },
         "streamline 2 starts before streamline 1"},
        {"offset beyond", [](Archive& a) { a["offsets.uint32"].bytes = raw(std::vector<uint32_t>{0, 6}); },
         "starts at vertex 6 of only 5"},
        {"short offsets", [](Archive& a) { a["offsets.uint32"].bytes = raw(std::vector<uint32_t>{0}); },
         "2 streamlines need 8 (or 12 with the closing offset)"},
        {"closing offset", [](Archive& a) { a["offsets.uint32"].bytes = raw(std::vector<uint32_t>{0, 2, 4}); },
         "the closing offset 4 is not NB_VERTICES (5)"},
        {"more group members than streamlines",
         [](Archive& a) { a["groups/all.uint16"].bytes = raw(std::vector<uint16_t>{0, 1, 0}); },
         "groups/all.uint16 lists 3 members, more than the 2 streamlines"},
        {"a NaN vertex", [](Archive& a) { a["positions.3.float16"].bytes.replace(8, 2, "\x00\x7e", 2); },
         "vertex 1 has a coordinate that is not a finite float"},
        {"an infinite float64 vertex",
         [](Archive& a) {
             std::vector<double> v(kPositions.begin(), kPositions.end());
             v[3] = 1e300;
             a["positions.3.float64"] = {raw(v)};
             a.erase("positions.3.float16");
         },
         "vertex 1 has a coordinate"},
        {"short per-vertex array", [](Archive& a) { a["dpv/fa.float16"].bytes.resize(8); },
         "5 vertices of 1 float16 values need 10"},
        {"per-streamline array of vertices", [](Archive& a) { a["dps/weight.float64"].bytes.resize(40); },
         "2 streamlines of 1 float64 values need 16"},
        {"group member beyond", [](Archive& a) { a["groups/CC.uint32"].bytes = raw(std::vector<uint32_t>{2}); },
         "member 1 names no streamline"},
        {"negative group member", [](Archive& a) { a["groups/neg.int8"] = {std::string(1, '\xff')}; },
         "names no streamline"},
        {"group of floats", [](Archive& a) { a["groups/f.float32"] = {raw(std::vector<float>{0})}; },
         "one whole number each"},
        {"two arrays of one name", [](Archive& a) { a["dpv/fa.float32"] = {raw(std::vector<float>(5, 0.0f))}; },
         "two arrays in dpv/ are named 'fa'"},
    };
    TempDir dir;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Archive a = fullArchive(false);
        c.damage(a);
        const std::string path = dir.file("damaged.trx");
        writeZip(path, a);
        Tractogram t = untouchedMarker();
        expectRefused(readTrxFile(path, t), path, c.says, t);
    }
    const std::string notZip = dir.write("notzip.trx", "PK\x03\x04 but nothing more");
    Tractogram t = untouchedMarker();
    expectRefused(readTrxFile(notZip, t), notZip, "not a readable zip archive", t);
}

}  // namespace
}  // namespace vardel
