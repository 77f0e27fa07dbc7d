#include "analysis/embedding.h"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <numeric>
#include <random>

#include "analysis/distance_kernel.h"
#include "analysis/distance_matrix.h"
#include "common/progress.h"

namespace vardel {
namespace {

using Vector = std::vector<double>;

// Lanczos vectors kept for full reorthogonalisation; the leading pair of a
// distance table converges long before this.
constexpr int kMaxLanczosSteps = 300;
// Residual of a Ritz pair relative to the largest eigenvalue.
constexpr double kTolerance = 1e-10;
// Below this many lines a matrix-vector product is cheaper than starting
// threads.
constexpr int kThreadedFrom = 256;

typedef double Double4 __attribute__((vector_size(32)));
typedef float Float4 __attribute__((vector_size(16)));

// sum_j d_j^2 w_j; the lanes and their order of summation are the same in
// both clones, so the result does not depend on the processor.
__attribute__((target_clones("avx2", "default"))) double squaredWeightedSum(const float* d,
                                                                              const double* w,
                                                                              int n) {
    Double4 acc0 = {0, 0, 0, 0}, acc1 = {0, 0, 0, 0};
    int j = 0;
    for (; j + 8 <= n; j += 8) {
        Float4 f0, f1;
        Double4 w0, w1;
        std::memcpy(&f0, d + j, sizeof f0);
        std::memcpy(&f1, d + j + 4, sizeof f1);
        std::memcpy(&w0, w + j, sizeof w0);
        std::memcpy(&w1, w + j + 4, sizeof w1);
        const Double4 d0 = __builtin_convertvector(f0, Double4);
        const Double4 d1 = __builtin_convertvector(f1, Double4);
        acc0 += (d0 * d0) * w0;
        acc1 += (d1 * d1) * w1;
    }
    const Double4 acc = acc0 + acc1;
    double sum = (acc[0] + acc[1]) + (acc[2] + acc[3]);
    for (; j < n; ++j) {
        const double dj = d[j];
        sum += (dj * dj) * w[j];
    }
    return sum;
}

double dot(const Vector& a, const Vector& b) {
    double s = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
    return s;
}

void removeMean(Vector& v) {
    if (v.empty()) return;
    const double mean = std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
    for (double& x : v) x -= mean;
}

// y := B x with B = -1/2 J S J, S the squared distances, J the centring
// projection. B is applied through D directly: forming it would take
// another N x N table of doubles.
class CentredSquares {
public:
    CentredSquares(const std::vector<float>& d, int n)
        : d_(d), n_(n), blockCost_(static_cast<std::size_t>((n + kRowsPerBlock - 1) / kRowsPerBlock), 1) {}

    void apply(const Vector& x, Vector& y) const {
        Vector w = x;
        removeMean(w);
        y.assign(static_cast<std::size_t>(n_), 0.0);
        const std::size_t nn = static_cast<std::size_t>(n_);
        // Rows go out in blocks so that two cores do not write one cache
        // line of y.
        auto block = [&](int, int b) {
            for (int i = b * kRowsPerBlock; i < std::min(n_, (b + 1) * kRowsPerBlock); ++i)
                y[static_cast<std::size_t>(i)] =
                    squaredWeightedSum(d_.data() + static_cast<std::size_t>(i) * nn, w.data(), n_);
        };
        NoProgress quiet;
        const int blocks = static_cast<int>(blockCost_.size());
        if (n_ >= kThreadedFrom) {
            parallelRows(blocks, blockCost_, quiet, 0, [](int) {}, block);
        } else {
            for (int b = 0; b < blocks; ++b) block(0, b);
        }
        removeMean(y);
        for (double& v : y) v *= -0.5;
    }

private:
    static constexpr int kRowsPerBlock = 16;
    const std::vector<float>& d_;
    int n_;
    std::vector<uint64_t> blockCost_;
};

// Eigenvalues of the symmetric tridiagonal matrix (diagonal `d`, `e[i]`
// coupling i and i+1) by the implicit QL method, written back into `d`.
// `z` holds rows of the eigenvector matrix to accumulate (each starting as
// a row of the identity); asking for the last row only keeps a convergence
// check at O(k^2).
void tridiagonalEigen(Vector& d, Vector e, std::vector<Vector>& z) {
    const int n = static_cast<int>(d.size());
    e.resize(static_cast<std::size_t>(n), 0.0);
    if (n > 0) e[static_cast<std::size_t>(n - 1)] = 0.0;
    for (int l = 0; l < n; ++l) {
        for (int iter = 0; iter < 60; ++iter) {
            int m = l;
            for (; m < n - 1; ++m) {
                const double dd = std::fabs(d[m]) + std::fabs(d[m + 1]);
                if (std::fabs(e[m]) <= DBL_EPSILON * dd) break;
            }
            if (m == l) break;
            double g = (d[l + 1] - d[l]) / (2.0 * e[l]);
            double r = std::hypot(g, 1.0);
            g = d[m] - d[l] + e[l] / (g + (g >= 0.0 ? r : -r));
            double s = 1.0, c = 1.0, p = 0.0;
            int i = m - 1;
            for (; i >= l; --i) {
                double f = s * e[i];
                const double b = c * e[i];
                r = std::hypot(f, g);
                e[i + 1] = r;
                if (r == 0.0) {
                    d[i + 1] -= p;
                    e[m] = 0.0;
                    break;
                }
                s = f / r;
                c = g / r;
                g = d[i + 1] - p;
                r = (d[i] - g) * s + 2.0 * c * b;
                p = s * r;
                d[i + 1] = g + p;
                g = c * r - b;
                for (Vector& row : z) {
                    f = row[i + 1];
                    row[i + 1] = s * row[i] + c * f;
                    row[i] = c * row[i] - s * f;
                }
            }
            if (r == 0.0 && i >= l) continue;
            d[l] -= p;
            e[l] = g;
            e[m] = 0.0;
        }
    }
}

// Indices of the eigenvalues in decreasing order.
std::vector<int> byDecreasingValue(const Vector& values) {
    std::vector<int> order(values.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return values[a] > values[b]; });
    return order;
}

// Lanczos with full reorthogonalisation. Vectors are kept orthogonal to the
// constant vector, which B maps to 0. When the Krylov space closes (an
// invariant subspace, as for points evenly spread on a circle, where the
// leading eigenvalue is double) the iteration restarts from a new vector
// orthogonal to all before it, and it stops only once the newest start has
// converged too, so that a second copy of an eigenvalue is not missed.
struct LanczosResult {
    std::vector<Vector> vectors;  // leading Ritz vectors, at most two
    Vector values;
};

std::optional<LanczosResult> leadingEigenpairs(const CentredSquares& op, int n, Progress& progress) {
    LanczosResult result;
    const int dimension = n - 1;  // the complement of the constant vector
    if (dimension <= 0) return result;
    const int stepLimit = std::min(dimension, kMaxLanczosSteps);
    const std::size_t nn = static_cast<std::size_t>(n);

    std::mt19937_64 generator(0x5eed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<Vector> basis;
    auto orthogonalise = [&](Vector& v) {
        for (int pass = 0; pass < 2; ++pass) {
            removeMean(v);
            for (const Vector& q : basis) {
                const double c = dot(q, v);
                for (std::size_t i = 0; i < nn; ++i) v[i] -= c * q[i];
            }
        }
        return std::sqrt(dot(v, v));
    };
    auto freshStart = [&](Vector& v) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            v.resize(nn);
            for (double& x : v) x = uniform(generator);
            const double norm = orthogonalise(v);
            if (norm > 1e-8 * std::sqrt(static_cast<double>(n))) {
                for (double& x : v) x /= norm;
                return true;
            }
        }
        return false;
    };

    Vector alpha, beta;  // beta[k] couples basis k and k+1; 0 at a restart
    Vector q;
    if (!freshStart(q)) return result;
    int blockStart = 0;
    double scale = 0.0;  // largest |alpha| + |beta| seen: the size of B
    Vector w;
    for (int k = 0; k < stepLimit; ++k) {
        if (!progress.update(static_cast<double>(k) / stepLimit)) return std::nullopt;
        basis.push_back(q);
        op.apply(q, w);
        const double a = dot(q, w);
        alpha.push_back(a);
        const double b = orthogonalise(w);
        scale = std::max(scale, std::fabs(a) + b);
        const bool closed = b <= 1e-12 * scale;
        const bool last = k + 1 == stepLimit;

        const bool check = k < 40 || k % 5 == 0 || closed || last;
        if (check && !closed && !last) {
            Vector d = alpha;
            std::vector<Vector> lastRow(1, Vector(alpha.size(), 0.0));
            lastRow[0].back() = 1.0;
            tridiagonalEigen(d, beta, lastRow);
            const std::vector<int> order = byDecreasingValue(d);
            const double tolerance = kTolerance * std::max(std::fabs(d[order[0]]), scale * 1e-3);
            bool converged = order.size() >= 2;
            for (std::size_t r = 0; r < std::min<std::size_t>(2, order.size()); ++r)
                converged = converged && std::fabs(b * lastRow[0][order[r]]) <= tolerance;
            // The newest start's own leading pair: the Ritz vector with the
            // largest value among those that touch the newest vectors.
            if (converged && blockStart > 0) {
                double best = -DBL_MAX;
                double residual = 0.0;
                Vector dBlock(alpha.begin() + blockStart, alpha.end());
                Vector eBlock(beta.begin() + blockStart, beta.end());
                std::vector<Vector> row(1, Vector(dBlock.size(), 0.0));
                row[0].back() = 1.0;
                tridiagonalEigen(dBlock, eBlock, row);
                for (std::size_t r = 0; r < dBlock.size(); ++r)
                    if (dBlock[r] > best) {
                        best = dBlock[r];
                        residual = std::fabs(b * row[0][r]);
                    }
                converged = residual <= tolerance;
            }
            if (converged) break;
        }
        if (last) break;
        if (closed) {
            beta.push_back(0.0);
            if (!freshStart(q)) break;
            blockStart = k + 1;
        } else {
            beta.push_back(b);
            for (std::size_t i = 0; i < nn; ++i) q[i] = w[i] / b;
        }
    }

    const int m = static_cast<int>(basis.size());
    Vector d = alpha;
    std::vector<Vector> z(static_cast<std::size_t>(m), Vector(static_cast<std::size_t>(m), 0.0));
    for (int i = 0; i < m; ++i) z[static_cast<std::size_t>(i)][static_cast<std::size_t>(i)] = 1.0;
    beta.resize(static_cast<std::size_t>(std::max(m - 1, 0)));
    tridiagonalEigen(d, beta, z);
    const std::vector<int> order = byDecreasingValue(d);
    for (std::size_t r = 0; r < std::min<std::size_t>(2, order.size()); ++r) {
        const int c = order[r];
        Vector y(nn, 0.0);
        for (int k = 0; k < m; ++k) {
            const double coefficient = z[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)];
            const Vector& qk = basis[static_cast<std::size_t>(k)];
            for (std::size_t i = 0; i < nn; ++i) y[i] += coefficient * qk[i];
        }
        const double norm = std::sqrt(dot(y, y));
        if (norm > 0.0)
            for (double& x : y) x /= norm;
        result.vectors.push_back(std::move(y));
        result.values.push_back(d[c]);
    }
    return result;
}

}  // namespace

void normaliseEmbedding(std::vector<Point2>& points) {
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    for (const Point2& p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // A spread beyond the float range (points near +-3e38) is taken at half
    // scale, which halving keeps exact, rather than as inf / inf = NaN.
    auto rescale = [](float v, float lo, float hi) {
        const float spread = hi - lo;
        if (!(spread > 0.0f)) return 0.0f;
        if (std::isfinite(spread)) return (v - lo) / spread - 0.5f;
        return (v * 0.5f - lo * 0.5f) / (hi * 0.5f - lo * 0.5f) - 0.5f;
    };
    for (Point2& p : points) {
        p.x = rescale(p.x, minX, maxX);
        p.y = rescale(p.y, minY, maxY);
    }
}

void deriveEmbedding3D(FiberSet& set, uint32_t seed) {
    DepthRandom random(seed);
    std::vector<float> triples;
    triples.reserve(set.embedding.size() * 3);
    for (const Point2& p : set.embedding) {
        triples.push_back(p.x);
        triples.push_back(p.y);
        triples.push_back(random.nextUnit());
    }
    set.embedding3D = std::move(triples);
    set.embeddingLoaded = 1;
}

std::optional<std::vector<Point2>> classicalScaling(const std::vector<float>& distances, int n,
                                                    Progress& progress) {
    n = std::max(n, 0);
    const std::size_t nn = static_cast<std::size_t>(n);
    std::vector<Point2> coordinates(nn);
    if (distances.size() < nn * nn) return coordinates;
    // An entry without a finite value (a fiber without points in a table
    // built elsewhere) would turn every coordinate into NaN: it counts as
    // the largest finite distance instead, as the closest-point table does.
    std::vector<float> cleaned;
    const std::vector<float>* table = &distances;
    float largest = 0.0f;
    bool allFinite = true;
    for (std::size_t k = 0; k < nn * nn; ++k) {
        if (std::isfinite(distances[k]) && distances[k] < FLT_MAX)
            largest = std::max(largest, distances[k]);
        else
            allFinite = false;
    }
    if (!allFinite) {
        cleaned.assign(distances.begin(), distances.begin() + static_cast<std::ptrdiff_t>(nn * nn));
        for (float& v : cleaned)
            if (!(std::isfinite(v) && v < FLT_MAX)) v = largest;
        table = &cleaned;
    }
    const CentredSquares op(*table, n);
    const std::optional<LanczosResult> pairs = leadingEigenpairs(op, n, progress);
    if (!pairs) return std::nullopt;
    for (std::size_t axis = 0; axis < pairs->vectors.size(); ++axis) {
        const Vector& v = pairs->vectors[axis];
        const double factor = std::sqrt(std::max(pairs->values[axis], 0.0));
        // An eigenvector's sign is arbitrary; fix it so the same table always
        // gives the same picture: the largest component is positive.
        std::size_t largest = 0;
        for (std::size_t i = 1; i < nn; ++i)
            if (std::fabs(v[i]) > std::fabs(v[largest]) * (1.0 + 1e-9)) largest = i;
        const double sign = v[largest] < 0.0 ? -1.0 : 1.0;
        for (std::size_t i = 0; i < nn; ++i) {
            const float c = static_cast<float>(sign * factor * v[i]);
            (axis == 0 ? coordinates[i].x : coordinates[i].y) = c;
        }
    }
    return coordinates;
}

Outcome computeEmbedding(FiberSet& set, uint32_t seed, int& elapsedMs, Progress& progress) {
    const int n = set.fiberCount();
    const std::size_t nn = static_cast<std::size_t>(n);
    if (!set.combinedDistances || set.combinedDistances->size() != nn * nn)
        return Outcome::failed(kNoDistanceMatrixMessage);
    if (Outcome finite = checkFiniteDistances(*set.combinedDistances, n, "the embedding"); !finite.ok())
        return finite;

    std::vector<float> fresh3D;
    if (!set.embeddingLoaded) {
        DepthRandom random(seed);
        fresh3D.resize(nn * 3);
        for (float& v : fresh3D) v = random.nextUnit();
    }

    const auto start = std::chrono::steady_clock::now();
    std::optional<std::vector<Point2>> coordinates = classicalScaling(*set.combinedDistances, n, progress);
    if (!coordinates) return Outcome::cancelled();
    normaliseEmbedding(*coordinates);
    const auto stop = std::chrono::steady_clock::now();

    set.embedding = std::move(*coordinates);
    if (!set.embeddingLoaded) {
        set.embedding3D = std::move(fresh3D);
        set.embeddingLoaded = 1;
    }
    elapsedMs = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(stop - start).count());
    return Outcome::done();
}

Outcome createEmbedding(FiberSet& set, uint32_t seed, int& elapsedMs, Progress& progress) {
    Outcome outcome = computeEmbedding(set, seed, elapsedMs, progress);
    if (outcome.ok()) deriveEmbedding3D(set, seed);
    return outcome;
}

uint32_t clockSeed() { return static_cast<uint32_t>(std::time(nullptr)); }

}  // namespace vardel
