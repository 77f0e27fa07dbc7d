// The tractography and NIfTI readers and writers against nibabel: files
// nibabel writes read back with nibabel's coordinates, files we write read
// in nibabel with ours, tensors sampled from a nibabel-written image agree
// with numpy's eigh.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "data/tractogram_fibers.h"
#include "io/io_test_support.h"
#include "io/json_value.h"
#include "io/nifti_image.h"
#include "io/tractogram_fiber_files.h"
#include "io/tractogram_files.h"

namespace vardel {
namespace {

using test::readText;
using test::TempDir;

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs the reference script; its standard output, or empty on failure.
std::optional<std::string> runReference(const TempDir& dir, const std::string& verb,
                                        const std::vector<std::string>& arguments) {
    const std::string script = std::string(VARDEL_SOURCE_DIR) + "/tests/io/nibabel_reference.py";
    const std::string out = dir.file("reference.out"), err = dir.file("reference.err");
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on
    // chains of string operator+ that start with a literal.
    std::string command = quoted(VARDEL_REFERENCE_PYTHON);
    for (const std::string& a : std::vector<std::string>{script, verb}) command.append(" ").append(quoted(a));
    for (const std::string& a : arguments) command.append(" ").append(quoted(a));
    command.append(" >").append(quoted(out)).append(" 2>").append(quoted(err));
    const int status = std::system(command.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "the nibabel reference failed (python3-nibabel and python3-numpy are installed by "
                         "tools/setup.sh):\n"
                      << readText(err);
        return std::nullopt;
    }
    return readText(out);
}

JsonValue parsed(const std::string& text) {
    std::string error;
    auto v = parseJson(text, error);
    EXPECT_TRUE(v) << error;
    return v ? *v : JsonValue{};
}

std::vector<double> numbers(const JsonValue& list) {
    std::vector<double> out;
    for (const JsonValue& v : list.items) out.push_back(v.number);
    return out;
}

// Coordinates in millimetres agree to float precision.
void expectSamePoints(const std::vector<double>& expected, const float* actual, size_t count, const std::string& what) {
    for (size_t k = 0; k < count; ++k)
        EXPECT_NEAR(actual[k], expected[k], 2e-5 * (1.0 + std::fabs(expected[k]))) << what << " value " << k;
}

// The streamlines, per-point and per-streamline arrays of `t` are those
// nibabel reported (arrays by name; nibabel names what it reads).
void expectAsNibabel(const Tractogram& t, const JsonValue& expected, const std::string& file) {
    SCOPED_TRACE(file);
    const JsonValue* streamlines = expected.find("streamlines");
    ASSERT_TRUE(streamlines);
    ASSERT_EQ(t.streamlineCount(), streamlines->items.size());
    for (size_t s = 0; s < t.streamlineCount(); ++s) {
        const std::vector<double> points = numbers(streamlines->items[s]);
        ASSERT_EQ(3 * t.pointsOf(s), points.size()) << "streamline " << s;
        expectSamePoints(points, &t.positions[3 * t.offsets[s]], points.size(), "streamline " + std::to_string(s));
    }
    for (const auto& [kind, list] : {std::pair{"point", &t.pointData}, {"streamline", &t.streamlineData}}) {
        const JsonValue* arrays = expected.find(kind);
        ASSERT_TRUE(arrays);
        ASSERT_EQ(list->size(), arrays->members.size()) << kind;
        for (const auto& [name, values] : arrays->members) {
            const NamedArray* a = nullptr;
            for (const NamedArray& candidate : *list)
                if (candidate.name == name) a = &candidate;
            ASSERT_TRUE(a) << kind << " array " << name;
            const std::vector<double> v = numbers(values);
            ASSERT_EQ(a->rows() * static_cast<size_t>(a->components), v.size()) << name;
            for (size_t k = 0; k < v.size(); ++k)
                EXPECT_EQ(a->value(k / static_cast<size_t>(a->components), static_cast<int>(k % a->components)),
                          static_cast<float>(v[k]))
                    << name << " value " << k;
        }
    }
}

class NibabelReference : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        if (const auto made = runReference(*dir_, "make", {dir_->file("")})) {
            (void)made;
            expected_ = new JsonValue(parsed(readText(dir_->file("expected.json"))));
        }
    }
    static void TearDownTestSuite() {
        delete expected_;
        delete dir_;
        expected_ = nullptr;
        dir_ = nullptr;
    }
    void SetUp() override {
        if (!expected_) GTEST_FAIL() << "no reference files";
    }

    static std::string file(const std::string& name) { return dir_->file(name); }
    static const JsonValue& expected(const char* key) { return *expected_->find(key); }

    static TempDir* dir_;
    static JsonValue* expected_;
};
TempDir* NibabelReference::dir_ = nullptr;
JsonValue* NibabelReference::expected_ = nullptr;

TEST_F(NibabelReference, FilesNibabelWroteReadBackWithItsCoordinates) {
    for (const char* kind : {"trk", "tck"})
        for (const auto& [name, reference] : expected(kind).members) {
            Tractogram t;
            const Outcome read = readTractogramFile(file(name), t);
            ASSERT_TRUE(read.ok()) << read.message;
            expectAsNibabel(t, reference, name);
        }
}

// Our writers' files in nibabel: a file read and written again (its space,
// its arrays), and fibers from another source written in the default space.
TEST_F(NibabelReference, FilesWeWroteReadInNibabelWithOurCoordinates) {
    std::vector<std::pair<std::string, Tractogram>> written;
    for (const char* name : {"mismatch.trk", "las.trk", "plain.tck", "wide.trk"}) {
        Tractogram t;
        ASSERT_TRUE(readTractogramFile(file(name), t).ok());
        for (const char* ending : {".trk", ".tck"}) {
            const std::string out = dir_->file(std::string("ours_") + name + ending);
            ASSERT_TRUE(writeTractogramFile(out, t).ok());
            Tractogram expectedPoints = t;
            if (std::string(ending) == ".tck") expectedPoints.pointData.clear(), expectedPoints.streamlineData.clear();
            written.emplace_back(out, std::move(expectedPoints));
        }
    }
    // A header without a voxel order takes the one its affine implies.
    Tractogram t;
    ASSERT_TRUE(readTractogramFile(file("plain.tck"), t).ok());
    t.space.voxelToRasmm = {0, 0, 1.5, -20, -2, 0, 0, 30, 0, 2.5, 0, -5, 0, 0, 0, 1};
    t.space.voxelSizes = {1.5f, 2.0f, 2.5f};
    const std::string rotated = dir_->file("rotated.trk");
    ASSERT_TRUE(writeTractogramFile(rotated, t).ok());
    written.emplace_back(rotated, t);

    std::vector<std::string> paths;
    for (const auto& w : written) paths.push_back(w.first);
    const auto json = runReference(*dir_, "read", paths);
    ASSERT_TRUE(json);
    const JsonValue reference = parsed(*json);
    for (const auto& [path, tractogram] : written) {
        const JsonValue* r = reference.find(path);
        ASSERT_TRUE(r) << path;
        expectAsNibabel(tractogram, *r, path);
    }
    ASSERT_TRUE(reference.find(rotated)->find("voxel_order"));
    EXPECT_EQ(reference.find(rotated)->find("voxel_order")->text, "PSR");
}

// Header lines of bytes that are no text are left out on reading (with a
// warning) and on writing, so that nibabel reads what we write; text lines,
// UTF-8 among them, are kept.
TEST_F(NibabelReference, TckHeaderLinesOfBinaryBytesAreNotWrittenBack) {
    std::string header = "mrtrix tracks\nnote: caf\xc3\xa9\nnoise: \x01\xfe\xff\x80\ndatatype: Float32LE\n"
                         "count: 1\nfile: . 128\nEND\n";
    header.resize(128, ' ');
    const float points[] = {1, 2, 3, 4, 5, 6, NAN, NAN, NAN, INFINITY, INFINITY, INFINITY};
    header.append(reinterpret_cast<const char*>(points), sizeof points);
    const std::string in = dir_->file("noise.tck");
    std::ofstream(in, std::ios::binary) << header;
    Tractogram t;
    ASSERT_TRUE(readTractogramFile(in, t).ok());
    ASSERT_EQ(t.warnings.size(), 1u);
    EXPECT_NE(t.warnings[0].find("1 line(s) of bytes that are no text"), std::string::npos) << t.warnings[0];
    EXPECT_EQ(t.headerFields, (std::vector<std::pair<std::string, std::string>>{{"note", "caf\xc3\xa9"}}));
    // Fields that are no text never reach a file, wherever they came from.
    t.headerFields.emplace_back("raw", std::string("\x00\x02", 2));
    t.headerFields.emplace_back("latin1", "caf\xe9");
    const std::string out = dir_->file("noise_out.tck");
    ASSERT_TRUE(writeTractogramFile(out, t).ok());
    const std::string written = readText(out);
    EXPECT_EQ(written.find("raw:"), std::string::npos);
    EXPECT_EQ(written.find("latin1:"), std::string::npos);
    const auto json = runReference(*dir_, "read", {out});
    ASSERT_TRUE(json);
    const JsonValue reference = parsed(*json);
    ASSERT_TRUE(reference.find(out));
    expectAsNibabel(t, *reference.find(out), out);
}

// The tensors of a nibabel-written image (rotated, scaled linearly across
// the image so that trilinear interpolation is exact) sampled at the points
// of a track file: eigenvalues, eigenvectors (up to sign) and FA as numpy's
// eigh gives them, the default sample outside, in either component order.
TEST_F(NibabelReference, TensorSamplesAgreeWithNumpysEigh) {
    const JsonValue& samples = expected("tensor_samples");
    for (const auto& [image, order] : {std::pair{"tensor_fsl.nii.gz", TensorOrder::Fsl},
                                       {"tensor_mrtrix.nii", TensorOrder::Mrtrix}}) {
        SCOPED_TRACE(image);
        FiberSet set;
        std::vector<std::string> warnings;
        const Outcome loaded =
            loadTractogramFile(set, file("tensor_points.tck"), TensorImageChoice{file(image), order}, warnings);
        ASSERT_TRUE(loaded.ok()) << loaded.message;
        ASSERT_EQ(set.fiberCount(), 1);
        const Fiber& fiber = set.fibers[0];
        ASSERT_EQ(fiber.samples.size(), samples.items.size());
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find("1 of 5 points lie outside the tensor image"), std::string::npos) << warnings[0];
        float faSum = 0.0f;
        for (size_t j = 0; j < samples.items.size(); ++j) {
            SCOPED_TRACE("point " + std::to_string(j));
            const FiberSample& s = fiber.samples[j];
            faSum += s.fa;
            if (samples.items[j].kind == JsonValue::Kind::Null) {
                EXPECT_EQ(s.eigenvalues, FiberSample{}.eigenvalues);
                EXPECT_EQ(s.directions, FiberSample{}.directions);
                EXPECT_EQ(s.fa, 0.0f);
                continue;
            }
            const std::vector<double> values = numbers(*samples.items[j].find("eigenvalues"));
            const std::vector<double> vectors = numbers(*samples.items[j].find("vectors"));
            for (size_t k = 0; k < 3; ++k) {
                EXPECT_NEAR(s.eigenvalues[k], values[k], 1e-5 * values[0]) << "eigenvalue " << k;
                double dot = 0.0;
                for (size_t i = 0; i < 3; ++i) dot += s.directions[3 * k + i] * vectors[3 * k + i];
                EXPECT_NEAR(std::fabs(dot), 1.0, 1e-5) << "eigenvector " << k;
            }
            EXPECT_NEAR(s.fa, samples.items[j].find("fa")->number, 1e-5);
        }
        EXPECT_FLOAT_EQ(fiber.meanFA, faSum / 5.0f);
    }
}

// Scalar images line up with nibabel's affine whichever of sform, qform or
// neither the header sets; values follow the header's scaling.
TEST_F(NibabelReference, ScalarImagesTakeNibabelsAffineAndValues) {
    for (const auto& [name, reference] : expected("images").members) {
        SCOPED_TRACE(name);
        ScalarImage image;
        const Outcome read = readScalarImage(file(name), image);
        ASSERT_TRUE(read.ok()) << read.message;
        const std::vector<double> shape = numbers(*reference.find("shape"));
        EXPECT_EQ(image.sizeX, static_cast<int>(shape[0]));
        EXPECT_EQ(image.sizeY, static_cast<int>(shape[1]));
        EXPECT_EQ(image.sizeZ, static_cast<int>(shape[2]));
        const std::vector<double> affine = numbers(*reference.find("affine"));
        for (size_t k = 0; k < 16; ++k) EXPECT_NEAR(image.voxelToWorld[k], affine[k], 1e-6) << "affine " << k;
        const std::vector<double> values = numbers(*reference.find("values"));
        ASSERT_EQ(image.voxels.size(), values.size());
        double low = values[0], high = values[0];
        for (double v : values) low = std::fmin(low, v), high = std::fmax(high, v);
        EXPECT_FLOAT_EQ(image.valueMin, static_cast<float>(low));
        EXPECT_FLOAT_EQ(image.valueMax, static_cast<float>(high));
        for (size_t k = 0; k < values.size(); ++k)
            EXPECT_NEAR(image.voxels[k], (values[k] - low) / (high - low), 1e-6) << "voxel " << k;
    }
}

}  // namespace
}  // namespace vardel
