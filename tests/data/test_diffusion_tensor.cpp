#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "data/diffusion_tensor.h"
#include "data/tensor_field.h"

namespace vardel {
namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

Matrix rotation(double a, double b, double c) {
    a *= M_PI / 180.0, b *= M_PI / 180.0, c *= M_PI / 180.0;
    const Matrix rz{{{std::cos(a), -std::sin(a), 0}, {std::sin(a), std::cos(a), 0}, {0, 0, 1}}};
    const Matrix ry{{{std::cos(b), 0, std::sin(b)}, {0, 1, 0}, {-std::sin(b), 0, std::cos(b)}}};
    const Matrix rx{{{1, 0, 0}, {0, std::cos(c), -std::sin(c)}, {0, std::sin(c), std::cos(c)}}};
    auto mul = [](const Matrix& x, const Matrix& y) {
        Matrix out{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k) out[i][j] += x[i][k] * y[k][j];
        return out;
    };
    return mul(rx, mul(ry, rz));
}

// R diag(l) R^T as its six components.
TensorComponents tensor(const Matrix& r, const std::array<double, 3>& l) {
    Matrix d{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) d[i][j] += r[i][k] * l[k] * r[j][k];
    return {d[0][0], d[0][1], d[0][2], d[1][1], d[1][2], d[2][2]};
}

// Eigenvalues given in descending order; the rotation's columns are the
// eigenvectors. Degenerate cases have no unique vectors, only a subspace.
TEST(SymmetricEigen, RecoversTheEigenpairsOfRotatedTensors) {
    const struct {
        const char* name;
        std::array<double, 3> values;
    } kValues[] = {
        {"distinct", {1.7e-3, 0.5e-3, 0.3e-3}},
        {"prolate (two equal)", {1.7e-3, 0.3e-3, 0.3e-3}},
        {"oblate (two equal)", {1.0e-3, 1.0e-3, 0.2e-3}},
        {"isotropic", {0.8e-3, 0.8e-3, 0.8e-3}},
        {"a negative eigenvalue (noise)", {1.2e-3, 0.1e-3, -0.2e-3}},
        {"zero", {0.0, 0.0, 0.0}},
        {"wide range", {1e6, 1.0, 1e-6}},
    };
    const std::array<double, 3> kAngles[] = {{0, 0, 0}, {90, 0, 0}, {20, -35, 50}, {123, 77, -14}, {45, 45, 45}};
    for (const auto& v : kValues)
        for (const auto& a : kAngles) {
            SCOPED_TRACE(std::string(v.name) + ", rotation " + std::to_string(a[0]) + " " + std::to_string(a[1]) +
                         " " + std::to_string(a[2]));
            const Matrix r = rotation(a[0], a[1], a[2]);
            const TensorComponents d = tensor(r, v.values);
            const SymmetricEigen e = eigenSymmetric3(d);
            const double scale = std::fmax(std::fabs(v.values[0]), std::fabs(v.values[2])) + 1e-300;
            const Matrix full{{{d[0], d[1], d[2]}, {d[1], d[3], d[4]}, {d[2], d[4], d[5]}}};
            for (size_t k = 0; k < 3; ++k) {
                EXPECT_NEAR(e.values[k], v.values[k], 1e-12 * scale) << "value " << k;
                if (k > 0) {
                    EXPECT_GE(e.values[k - 1], e.values[k]);
                }
                // D v = lambda v, |v| = 1, orthogonal to the others.
                for (size_t i = 0; i < 3; ++i) {
                    double dv = 0.0;
                    for (size_t j = 0; j < 3; ++j) dv += full[i][j] * e.vectors[k][j];
                    EXPECT_NEAR(dv, e.values[k] * e.vectors[k][i], 1e-12 * scale);
                }
                for (size_t m = 0; m < 3; ++m) {
                    double dot = 0.0;
                    for (size_t i = 0; i < 3; ++i) dot += e.vectors[k][i] * e.vectors[m][i];
                    EXPECT_NEAR(dot, k == m ? 1.0 : 0.0, 1e-12);
                }
                // Distinct eigenvalues: the vector is the rotation's column.
                const bool distinct = (k == 0 || v.values[k - 1] != v.values[k]) &&
                                      (k == 2 || v.values[k + 1] != v.values[k]);
                if (distinct && v.values[0] != 0.0) {
                    double dot = 0.0;
                    for (size_t i = 0; i < 3; ++i) dot += e.vectors[k][i] * r[i][k];
                    EXPECT_NEAR(std::fabs(dot), 1.0, 1e-10);
                }
            }
            // Right-handed: the third vector is the cross product of the first two.
            const auto& e1 = e.vectors[0];
            const auto& e2 = e.vectors[1];
            const std::array<double, 3> cross{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                              e1[0] * e2[1] - e1[1] * e2[0]};
            for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(e.vectors[2][i], cross[i], 1e-12);
            // The sign rule: the largest component of e1 and e2 is positive.
            for (size_t k = 0; k < 2; ++k) {
                size_t big = 0;
                for (size_t i = 1; i < 3; ++i)
                    if (std::fabs(e.vectors[k][i]) > std::fabs(e.vectors[k][big])) big = i;
                EXPECT_GT(e.vectors[k][big], 0.0);
            }
        }
}

TEST(SymmetricEigen, FractionalAnisotropyOfKnownShapes) {
    const struct {
        double l1, l2, l3, fa;
    } kCases[] = {
        {1, 0, 0, 1.0},
        {1, 1, 1, 0.0},
        {0, 0, 0, 0.0},
        {1, 1, 0, std::sqrt(0.5)},
        {1.7e-3, 0.3e-3, 0.3e-3, 1.4e-3 / std::sqrt(1.7e-3 * 1.7e-3 + 2 * 0.3e-3 * 0.3e-3)},
    };
    for (const auto& c : kCases) EXPECT_NEAR(fractionalAnisotropy(c.l1, c.l2, c.l3), c.fa, 1e-12) << c.l1;
}

TEST(SymmetricEigen, SampleHoldsTheVectorsAsItsDirectionTriples) {
    const Matrix r = rotation(20, -35, 50);
    const FiberSample s = sampleFromTensor(tensor(r, {3.0, 2.0, 1.0}));
    EXPECT_FLOAT_EQ(s.eigenvalues[0], 3.0f);
    EXPECT_FLOAT_EQ(s.eigenvalues[1], 2.0f);
    EXPECT_FLOAT_EQ(s.eigenvalues[2], 1.0f);
    for (size_t k = 0; k < 3; ++k) {
        double dot = 0.0;
        for (size_t i = 0; i < 3; ++i) dot += s.directions[3 * k + i] * r[i][k];
        EXPECT_NEAR(std::fabs(dot), 1.0, 1e-6) << "column " << k;
    }
    EXPECT_NEAR(s.fa, fractionalAnisotropy(3, 2, 1), 1e-7);
}

// A 3 x 2 x 2 field whose tensor doubles from x = 0 to x = 2, voxels 2 mm
// apart, the image moved by (10, 0, 0).
TensorField rampField(const TensorComponents& d0) {
    TensorField f;
    f.size = {3, 2, 2};
    f.worldToVoxel = {0.5, 0, 0, -5, 0, 0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 1};
    f.components.resize(3 * 2 * 2 * 6);
    for (size_t v = 0; v < 12; ++v)
        for (size_t c = 0; c < 6; ++c) f.components[v * 6 + c] = static_cast<float>(d0[c] * (1.0 + 0.5 * (v % 3)));
    return f;
}

TEST(TensorField, InterpolatesBetweenVoxelCentresAndRefusesPointsOutside) {
    const Matrix r = rotation(10, 20, 30);
    const TensorField field = rampField(tensor(r, {1.5e-3, 0.6e-3, 0.2e-3}));
    const struct {
        const char* name;
        Vec3 point;
        double factor;  // of d0; 0 means outside
    } kPoints[] = {
        {"a voxel centre", {10.0f, 0.0f, 0.0f}, 1.0},
        {"between two centres", {11.0f, 1.0f, 0.5f}, 1.25},
        {"the last centre", {14.0f, 2.0f, 2.0f}, 2.0},
        {"half a voxel beyond the first centre", {9.0f, 0.0f, 0.0f}, 1.0},
        {"half a voxel beyond the last", {15.0f, 3.0f, 3.0f}, 2.0},
        {"just outside", {8.98f, 0.0f, 0.0f}, 0.0},
        {"beyond in z", {12.0f, 0.0f, 3.02f}, 0.0},
        {"not a number", {std::nanf(""), 0.0f, 0.0f}, 0.0},
    };
    for (const auto& p : kPoints) {
        SCOPED_TRACE(p.name);
        const auto s = sampleTensorField(field, p.point);
        if (p.factor == 0.0) {
            EXPECT_FALSE(s);
            continue;
        }
        ASSERT_TRUE(s);
        EXPECT_NEAR(s->eigenvalues[0], 1.5e-3 * p.factor, 1e-9);
        EXPECT_NEAR(s->eigenvalues[2], 0.2e-3 * p.factor, 1e-9);
        double dot = 0.0;
        for (size_t i = 0; i < 3; ++i) dot += s->directions[i] * r[i][0];
        EXPECT_NEAR(std::fabs(dot), 1.0, 1e-6);
    }
}

// MRtrix's order D11 D22 D33 D12 D13 D23 gives the same field as FSL's
// Dxx Dxy Dxz Dyy Dyz Dzz; values that are not finite become 0.
TEST(TensorField, InterleavesEitherComponentOrder) {
    const size_t voxels = 2;
    const float fsl[6] = {1, 2, 3, 4, 5, 6};  // xx xy xz yy yz zz
    const float mrtrix[6] = {1, 4, 6, 2, 3, 5};
    std::vector<float> fslVolumes(6 * voxels), mrtrixVolumes(6 * voxels);
    for (size_t c = 0; c < 6; ++c) {
        fslVolumes[c * voxels] = fsl[c];
        mrtrixVolumes[c * voxels] = mrtrix[c];
        fslVolumes[c * voxels + 1] = c == 3 ? std::numeric_limits<float>::quiet_NaN() : 7.0f;
        mrtrixVolumes[c * voxels + 1] = 7.0f;
    }
    TensorField a, b;
    interleaveTensorVolumes(fslVolumes, TensorOrder::Fsl, a);
    interleaveTensorVolumes(mrtrixVolumes, TensorOrder::Mrtrix, b);
    EXPECT_EQ(std::vector<float>(a.components.begin(), a.components.begin() + 6),
              std::vector<float>(fsl, fsl + 6));
    EXPECT_EQ(std::vector<float>(b.components.begin(), b.components.begin() + 6),
              std::vector<float>(fsl, fsl + 6));
    EXPECT_EQ(a.components[6 + 3], 0.0f);
    EXPECT_EQ(a.components[6 + 2], 7.0f);
}

}  // namespace
}  // namespace vardel
