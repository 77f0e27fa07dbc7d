/*
 * Checks the 2-D embedding built by classical scaling of the combined distance table, together
 * with its helpers and its seeded 3-D companion. The tests cover per-axis normalisation, the
 * seeded depth generator, refusal when no distance matrix exists, and recovery of planar point
 * sets up to an affine map. They compare the leading axes with a dense Jacobi eigen-solver and
 * check how infinite entries, tiny sets and cancellation are handled. euclideanTable and
 * setWithDistances build the inputs. fitAffine and jacobiEigen are independent references the
 * results are measured against.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "analysis/distance_matrix.h"
#include "analysis/embedding.h"
#include "data/fiber_set.h"
#include "common/progress.h"

namespace vardel {
namespace {

using Points = std::vector<std::array<double, 2>>;

// Row-major n x n table with d[i * n + j] the distance from point i to point j. It is symmetric
// with a zero diagonal, computed in double and narrowed to float.
std::vector<float> euclideanTable(const Points& p) {
    const std::size_t n = p.size();
    std::vector<float> d(n * n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            d[i * n + j] = static_cast<float>(std::hypot(p[i][0] - p[j][0], p[i][1] - p[j][1]));
    return d;
}

// Only the fiber count and the combined table are filled; that is all the embedding code reads in
// these tests.
FiberSet setWithDistances(std::vector<float> table, std::size_t n) {
    FiberSet set;
    set.fibers.resize(n);
    set.combinedDistances = std::move(table);
    return set;
}

// Largest residual of the least-squares affine map from the original points
// to the embedding, and the determinant of its linear part. MDS gives the
// plane back up to rotation, reflection and translation, and the per-axis
// rescale is linear too: the whole is an affine image.
struct AffineFit {
    // Largest absolute coordinate difference between the fitted image and the embedding, over both
    // axes.
    double residual = 0.0;
    // Near zero would mean the embedding collapsed the plane onto a line or a point.
    double determinant = 0.0;
};

// Each source point contributes a row (x, y, 1) to the normal equations AᵀA and Aᵀb. The x and y
// targets are solved as two right-hand sides at once.
AffineFit fitAffine(const Points& from, const std::vector<Point2>& to) {
    double ata[3][3] = {};
    double atb[3][2] = {};
    for (std::size_t i = 0; i < from.size(); ++i) {
        const double row[3] = {from[i][0], from[i][1], 1.0};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) ata[r][c] += row[r] * row[c];
            atb[r][0] += row[r] * to[i].x;
            atb[r][1] += row[r] * to[i].y;
        }
    }
    // Gaussian elimination on the 3 x 3 normal equations.
    for (int k = 0; k < 3; ++k)
        for (int r = k + 1; r < 3; ++r) {
            // No pivoting, so every pivot must be nonzero. This holds when the source points are
            // not all on one line, which makes AᵀA positive definite.
            const double f = ata[r][k] / ata[k][k];
            for (int c = k; c < 3; ++c) ata[r][c] -= f * ata[k][c];
            atb[r][0] -= f * atb[k][0];
            atb[r][1] -= f * atb[k][1];
        }
    double a[3][2];
    // Back substitution: a[0] and a[1] hold the coefficients of the source x and y, and a[2] the
    // translation. Column o is the target coordinate.
    for (int k = 2; k >= 0; --k)
        for (int o = 0; o < 2; ++o) {
            double s = atb[k][o];
            for (int c = k + 1; c < 3; ++c) s -= ata[k][c] * a[c][o];
            a[k][o] = s / ata[k][k];
        }
    AffineFit fit;
    fit.determinant = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    for (std::size_t i = 0; i < from.size(); ++i) {
        const double x = a[0][0] * from[i][0] + a[1][0] * from[i][1] + a[2][0];
        const double y = a[0][1] * from[i][0] + a[1][1] * from[i][1] + a[2][1];
        fit.residual = std::max({fit.residual, std::fabs(x - to[i].x), std::fabs(y - to[i].y)});
    }
    return fit;
}

// Eigen-decomposition of a small dense symmetric matrix by cyclic Jacobi
// rotations: the oracle for the iterative solver.
void jacobiEigen(std::vector<std::vector<double>> a, std::vector<double>& values,
                 std::vector<std::vector<double>>& vectors) {
    // Starts from the identity and receives every rotation, so column c ends as the eigenvector of
    // values[c].
    const std::size_t n = a.size();
    vectors.assign(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i) vectors[i][i] = 1.0;
    // At most 100 sweeps; it stops once the sum of squared upper off-diagonal entries drops below
    // 1e-22.
    for (int sweep = 0; sweep < 100; ++sweep) {
        double off = 0.0;
        for (std::size_t p = 0; p < n; ++p)
            for (std::size_t q = p + 1; q < n; ++q) off += a[p][q] * a[p][q];
        if (off < 1e-22) break;
        for (std::size_t p = 0; p < n; ++p)
            for (std::size_t q = p + 1; q < n; ++q) {
                if (a[p][q] == 0.0) continue;
                const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
                // Picks the smaller rotation angle, |t| <= 1, whose rotation zeroes a[p][q].
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
                // The matrix is taken by value, so rotating its columns and then its rows (JᵀAJ)
                // leaves the caller's matrix untouched.
                for (std::size_t k = 0; k < n; ++k) {
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (std::size_t k = 0; k < n; ++k) {
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (std::size_t k = 0; k < n; ++k) {
                    const double vkp = vectors[k][p], vkq = vectors[k][q];
                    vectors[k][p] = c * vkp - s * vkq;
                    vectors[k][q] = s * vkp + c * vkq;
                }
            }
    }
    values.resize(n);
    // The eigenvalues come back unsorted, in diagonal order.
    for (std::size_t i = 0; i < n; ++i) values[i] = a[i][i];
}

TEST(Embedding, NormaliseSpansHalfUnitPerAxis) {
    std::vector<Point2> pts = {{3, -1}, {7, 4}, {5, 2}, {3.5f, -0.5f}};
    // Each axis maps from [min, max] to [-0.5, 0.5]. Here x spans 3 to 7 (centre 5, width 4), so x
    // = 5 goes to 0 and 3.5 to -0.375. y spans -1 to 4.
    normaliseEmbedding(pts);
    const auto [minX, maxX] = std::minmax_element(pts.begin(), pts.end(), [](auto a, auto b) { return a.x < b.x; });
    const auto [minY, maxY] = std::minmax_element(pts.begin(), pts.end(), [](auto a, auto b) { return a.y < b.y; });
    EXPECT_EQ(minX->x, -0.5f);
    EXPECT_EQ(maxX->x, 0.5f);
    EXPECT_EQ(minY->y, -0.5f);
    EXPECT_EQ(maxY->y, 0.5f);
    EXPECT_EQ(pts[2].x, 0.0f);

    // An axis without spread goes to the middle, not to 0/0.
    std::vector<Point2> flat = {{1, 2}, {3, 2}, {2, 2}};
    normaliseEmbedding(flat);
    // All y equal 2; x values 1, 3, 2 map to -0.5, 0.5 and 0.
    for (const Point2& p : flat) EXPECT_EQ(p.y, 0.0f);
    EXPECT_EQ(flat[0].x, -0.5f);

    // A spread beyond the float range (finite points near +-3e38, which a
    // configuration's embedding companion may hold) still maps onto
    // [-0.5, 0.5] instead of inf / inf = NaN.
    std::vector<Point2> wide = {{-3e38f, 1}, {3e38f, -3.4e38f}, {0, 3.4e38f}, {1.5e38f, 0}};
    // The x span of 6e38 overflows a float. The point at 1.5e38 must still land at 1.5e38 / 6e38 =
    // 0.25 above the centre.
    normaliseEmbedding(wide);
    EXPECT_EQ(wide[0].x, -0.5f);
    EXPECT_EQ(wide[1].x, 0.5f);
    EXPECT_EQ(wide[2].x, 0.0f);
    EXPECT_NEAR(wide[3].x, 0.25f, 1e-6f);
    EXPECT_EQ(wide[1].y, -0.5f);
    EXPECT_EQ(wide[2].y, 0.5f);
    EXPECT_EQ(wide[3].y, 0.0f);
}

TEST(Embedding, DepthsFollowTheSeededGenerator) {
    // The platform C runtime's rand() after srand(1).
    DepthRandom random(1);
    // This is the sequence the C runtime's rand() gives after srand(1) on the platform.
    for (const int expected : {41, 18467, 6334, 26500, 19169}) EXPECT_EQ(random.next(), expected);

    FiberSet set;
    set.embedding = {{0.1f, 0.2f}, {-0.3f, 0.4f}, {0.5f, -0.5f}};
    // x and y are copied from the 2-D embedding; z is the next generator value divided by 32767,
    // taken in point order. The same seed gives the same companion.
    deriveEmbedding3D(set, 1234);
    const std::vector<float> first = set.embedding3D;
    deriveEmbedding3D(set, 1234);
    EXPECT_EQ(set.embedding3D, first);
    ASSERT_EQ(first.size(), 9u);
    DepthRandom again(1234);
    for (std::size_t j = 0; j < 3; ++j) {
        EXPECT_EQ(first[3 * j], set.embedding[j].x);
        EXPECT_EQ(first[3 * j + 1], set.embedding[j].y);
        EXPECT_EQ(first[3 * j + 2], static_cast<float>(again.next()) / 32767.0f);
    }
    // Deriving the companion marks the embedding as loaded.
    EXPECT_EQ(set.embeddingLoaded, 1);
    deriveEmbedding3D(set, 1235);
    EXPECT_NE(set.embedding3D, first);
}

TEST(Embedding, RefusedWithoutDistanceMatrix) {
    FiberSet set;
    set.fibers.resize(3);
    set.embedding = {{1, 1}, {2, 2}, {3, 3}};
    int elapsed = -1;
    NoProgress progress;
    // Without a combined table the call fails with the fixed message. The old embedding and the
    // elapsed time stay unchanged, and no companion is made.
    const Outcome refused = computeEmbedding(set, 1, elapsed, progress);
    EXPECT_EQ(refused.kind, Outcome::Failed);
    EXPECT_EQ(refused.message, kNoDistanceMatrixMessage);
    EXPECT_EQ(set.embedding.size(), 3u);
    EXPECT_EQ(set.embedding[1].x, 2.0f);
    EXPECT_TRUE(set.embedding3D.empty());
    EXPECT_EQ(elapsed, -1);
}

TEST(Embedding, PlanarDistancesGiveThePlaneBack) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-10.0, 10.0);
    Points random;
    // The y spread is scaled by 0.4, so the two axes have clearly different variances.
    for (int i = 0; i < 80; ++i) random.push_back({u(rng), 0.4 * u(rng)});
    Points circle;
    for (int i = 0; i < 12; ++i) circle.push_back({5.0 * std::cos(i * M_PI / 6.0), 5.0 * std::sin(i * M_PI / 6.0)});
    // The corners of a square: the leading eigenvalue is exactly double and
    // the Krylov space of a single start closes after one copy of it.
    Points square = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (const Points* pts : {&random, &circle, &square}) {
        SCOPED_TRACE(pts->size());
        FiberSet set = setWithDistances(euclideanTable(*pts), pts->size());
        int elapsed = -1;
        NoProgress progress;
        ASSERT_TRUE(computeEmbedding(set, 7, elapsed, progress).ok());
        EXPECT_GE(elapsed, 0);
        ASSERT_EQ(set.embedding.size(), pts->size());
        const AffineFit fit = fitAffine(*pts, set.embedding);
        // Exact planar distances must come back as an affine image of the plane: small residual,
        // non-degenerate linear part.
        EXPECT_LT(fit.residual, 1e-4);
        EXPECT_GT(std::fabs(fit.determinant), 1e-3);
    }
}

TEST(Embedding, LeadingAxesMatchDenseEigenSolver) {
    // Planar points with symmetric noise on the distances: B then has
    // negative eigenvalues as well.
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const std::size_t n = 40;
    Points pts;
    for (std::size_t i = 0; i < n; ++i) pts.push_back({3.0 * u(rng), 1.5 * u(rng)});
    std::vector<float> d = euclideanTable(pts);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) {
            // Noise is added once per pair and written to both halves to keep the table symmetric.
            // fabs keeps the entries non-negative.
            const float noisy = std::fabs(d[i * n + j] + static_cast<float>(0.3 * u(rng)));
            d[i * n + j] = d[j * n + i] = noisy;
        }
    std::vector<std::vector<double>> b(n, std::vector<double>(n));
    std::vector<double> rowMean(n, 0.0);
    double mean = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            const double s = static_cast<double>(d[i * n + j]) * d[i * n + j];
            rowMean[i] += s / n;
            mean += s / (n * n);
        }
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            const double s = static_cast<double>(d[i * n + j]) * d[i * n + j];
            // Double centring, -0.5 * J D² J: row and column means coincide because the table is
            // symmetric.
            b[i][j] = -0.5 * (s - rowMean[i] - rowMean[j] + mean);
        }
    std::vector<double> values;
    std::vector<std::vector<double>> vectors;
    jacobiEigen(b, values, vectors);
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](auto x, auto y) { return values[x] > values[y]; });
    // The smallest eigenvalue must be negative, so the noisy table really is not Euclidean.
    ASSERT_LT(values[order.back()], 0.0);

    NoProgress progress;
    const auto coords = classicalScaling(d, static_cast<int>(n), progress);
    ASSERT_TRUE(coords.has_value());
    for (int axis = 0; axis < 2; ++axis) {
        SCOPED_TRACE(axis);
        const std::size_t c = order[static_cast<std::size_t>(axis)];
        // The expected axis is sqrt(λ) times the unit eigenvector. An eigenvector's sign is
        // arbitrary, so both signs are compared.
        const double factor = std::sqrt(values[c]);
        double same = 0.0, flipped = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double ours = axis == 0 ? (*coords)[i].x : (*coords)[i].y;
            same = std::max(same, std::fabs(ours - factor * vectors[i][c]));
            flipped = std::max(flipped, std::fabs(ours + factor * vectors[i][c]));
        }
        EXPECT_LT(std::min(same, flipped), 1e-4);
    }
}

TEST(Embedding, UnreachableEntriesCountAsTheLargestDistance) {
    const Points pts = {{0, 0}, {4, 0}, {0, 3}, {4, 3}, {2, 1}};
    std::vector<float> table = euclideanTable(pts);
    std::vector<float> capped = table;
    // Entries 1 and 5 of the 5 x 5 table are (0,1) and (1,0), the pair of points 0 and 1.
    table[1] = table[5] = std::numeric_limits<float>::infinity();
    capped[1] = capped[5] = 5.0f;  // the largest finite distance, the diagonal of the box
    NoProgress progress;
    const auto withInfinity = classicalScaling(table, 5, progress);
    const auto withLargest = classicalScaling(capped, 5, progress);
    ASSERT_TRUE(withInfinity && withLargest);
    for (std::size_t i = 0; i < pts.size(); ++i) {
        EXPECT_TRUE(std::isfinite((*withInfinity)[i].x) && std::isfinite((*withInfinity)[i].y));
        // Replacing infinity by the largest finite entry must give bit-identical coordinates.
        EXPECT_EQ((*withInfinity)[i].x, (*withLargest)[i].x);
        EXPECT_EQ((*withInfinity)[i].y, (*withLargest)[i].y);
    }
}

TEST(Embedding, SmallSets) {
    const struct {
        const char* name;
        std::vector<float> table;
        std::vector<Point2> expected;
    } kCases[] = {
        {"no lines", {}, {}},
        {"one line", {0}, {{0, 0}}},
        {"two lines", {0, 3, 3, 0}, {{0.5f, 0}, {-0.5f, 0}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        FiberSet set = setWithDistances(c.table, c.expected.size());
        int elapsed = -1;
        NoProgress progress;
        ASSERT_TRUE(computeEmbedding(set, 3, elapsed, progress).ok());
        ASSERT_EQ(set.embedding.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(std::fabs(set.embedding[i].x), std::fabs(c.expected[i].x));
            EXPECT_EQ(set.embedding[i].y, c.expected[i].y);
        }
        if (c.expected.size() == 2) {
            EXPECT_EQ(set.embedding[0].x, -set.embedding[1].x);
        }
        // A companion of three floats per fiber is made even for these sizes.
        EXPECT_EQ(set.embedding3D.size(), 3 * c.expected.size());
    }
}

TEST(Embedding, RandomCompanionOnlyWhenNoneExists) {
    const Points pts = {{0, 0}, {1, 0}, {0, 2}, {3, 3}};
    FiberSet set = setWithDistances(euclideanTable(pts), pts.size());
    int elapsed = 0;
    NoProgress progress;
    ASSERT_TRUE(computeEmbedding(set, 42, elapsed, progress).ok());
    DepthRandom random(42);
    ASSERT_EQ(set.embedding3D.size(), 12u);
    // Every companion entry, the x and y slots included, is the next unit draw from a generator
    // seeded with the given seed.
    for (const float v : set.embedding3D) EXPECT_EQ(v, random.nextUnit());
    EXPECT_EQ(set.embeddingLoaded, 1);

    set.embedding3D = {9, 9, 9, 8, 8, 8, 7, 7, 7, 6, 6, 6};
    const std::vector<float> kept = set.embedding3D;
    // An existing companion is kept as it is, even under a different seed.
    ASSERT_TRUE(computeEmbedding(set, 43, elapsed, progress).ok());
    EXPECT_EQ(set.embedding3D, kept);
}

TEST(Embedding, CancelLeavesSetAsItWas) {
    class Cancel final : public Progress {
    public:
        // Returning false from update asks for cancellation.
        bool update(double) override { return false; }
    } cancel;
    const Points pts = {{0, 0}, {1, 0}, {0, 2}, {3, 3}, {5, 1}};
    FiberSet set = setWithDistances(euclideanTable(pts), pts.size());
    set.embedding = {{1, 1}};
    int elapsed = -1;
    // A cancelled run keeps the old one-point embedding, creates no companion and leaves
    // embeddingLoaded at 0.
    EXPECT_EQ(computeEmbedding(set, 1, elapsed, cancel).kind, Outcome::Cancelled);
    EXPECT_EQ(set.embedding.size(), 1u);
    EXPECT_TRUE(set.embedding3D.empty());
    EXPECT_EQ(set.embeddingLoaded, 0);
}

}  // namespace
}  // namespace vardel
