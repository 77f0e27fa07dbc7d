#include "analysis/embedding_clustering.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <vector>

// OpenCV's inline headers mix enumeration types, which C++20 flags.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/core.hpp>
#pragma GCC diagnostic pop

#include "analysis/embedding.h"
#include "data/fiber_set.h"

namespace vardel {

int kMeansClusterCount(float s) {
    return 2 - static_cast<int>(std::trunc(static_cast<double>(s) * -25.0));
}

float meanShiftRadius(float s) { return s / 15.0f; }

std::string kMeansDescription(int k) {
    char text[64];
    std::snprintf(text, sizeof text, "KMeans: k=%d", k);
    return text;
}

std::string meanShiftDescription(float r) {
    char text[64];
    std::snprintf(text, sizeof text, "Mean-Shift: r=%f", static_cast<double>(r));
    return text;
}

namespace {

// The first of `points` (by their fiber indices) that is not finite, or
// whose coordinates exceed `limit`, as a refusal: the library's k-means
// writes out of bounds on NaN samples, and mean shift would make up
// clusters around them.
Outcome checkPoints(const std::vector<Point2>& points, const std::vector<size_t>& fibers, float limit,
                    const char* method) {
    for (size_t j : fibers) {
        const Point2& p = points[j];
        const bool finite = std::isfinite(p.x) && std::isfinite(p.y);
        if (finite && std::fabs(p.x) <= limit && std::fabs(p.y) <= limit) continue;
        char text[200];
        std::snprintf(text, sizeof text, "the embedding point of fiber %zu is (%g, %g), %s", j,
                      static_cast<double>(p.x), static_cast<double>(p.y),
                      finite ? "too far out for its squared distances to fit in a float."
                             : "not a finite position.");
        return Outcome::failed(std::string(method) + " cannot use the embedding: " + text +
                               " Please read the embedding again.");
    }
    return Outcome::done();
}

// The library's k-means measures squared distances in single precision:
// between points within this bound and centres (means of points) they stay
// below 8e36. Beyond it an infinite distance leaves a sample without a
// cluster and its label unset.
constexpr float kKMeansCoordinateLimit = 1e18f;

}  // namespace

Outcome clusterKMeans(FiberSet& set, int k, uint64_t seed) {
    if (!hasEmbedding(set)) return Outcome::failed(kNoEmbeddingMessage);
    if (k < 1) return Outcome::failed("K-means needs at least one cluster (k=" + std::to_string(k) + ").");

    const size_t count = std::min({static_cast<size_t>(set.fiberCount()), set.embedding.size(),
                                   set.visible.size(), set.passesFilter.size()});
    std::vector<cv::Point2f> samples;
    std::vector<size_t> fiberOfRow;
    for (size_t j = 0; j < count; ++j)
        if (set.visible[j] && set.passesFilter[j]) {
            samples.emplace_back(set.embedding[j].x, set.embedding[j].y);
            fiberOfRow.push_back(j);
        }
    if (Outcome usable = checkPoints(set.embedding, fiberOfRow, kKMeansCoordinateLimit, "K-means"); !usable.ok())
        return usable;
    if (samples.size() < static_cast<size_t>(k))
        return Outcome::failed("K-means needs at least k=" + std::to_string(k) +
                               " shown fibers with an embedding point; there are " +
                               std::to_string(samples.size()) + ".");

    cv::theRNG() = cv::RNG(seed);
    cv::Mat rows;
    cv::kmeans(samples, k, rows, cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 100, 0.0001),
               1, cv::KMEANS_RANDOM_CENTERS);

    // Class ids index the palette and the class arrays: the library's
    // answer is taken only when every row got a cluster.
    for (size_t row = 0; row < fiberOfRow.size(); ++row) {
        const int cluster = rows.at<int>(static_cast<int>(row));
        if (cluster < 0 || cluster >= k)
            return Outcome::failed("K-means could not assign every point to one of the " + std::to_string(k) +
                                   " clusters.");
    }
    if (set.labels.size() < static_cast<size_t>(set.fiberCount()))
        set.labels.resize(static_cast<size_t>(set.fiberCount()), -1);
    set.classCount = k;
    set.classNames.clear();  // new classes: names given to the old ones would mislead
    for (size_t row = 0; row < fiberOfRow.size(); ++row)
        set.labels[fiberOfRow[row]] = rows.at<int>(static_cast<int>(row));
    return Outcome::done();
}

namespace {

// Shifts after which a round stops even if the centre still moves: the
// window sets are finite, so only a rounding cycle could get this far.
constexpr int kMaxShifts = 10000;

inline float squaredDistance(const Point2& p, float cx, float cy) {
    const float dx = p.x - cx, dy = p.y - cy;
    return dx * dx + dy * dy;
}

}  // namespace

Outcome clusterMeanShift(FiberSet& set, float r) {
    if (!hasEmbedding(set)) return Outcome::failed(kNoEmbeddingMessage);
    const std::vector<Point2>& points = set.embedding;
    const size_t n = std::min(points.size(), static_cast<size_t>(set.fiberCount()));
    if (!std::isfinite(r)) {
        char text[96];
        std::snprintf(text, sizeof text, "Mean shift needs a finite window radius, not r=%f.", static_cast<double>(r));
        return Outcome::failed(text);
    }
    std::vector<size_t> all(n);
    for (size_t j = 0; j < n; ++j) all[j] = j;
    if (Outcome finite = checkPoints(points, all, FLT_MAX, "Mean shift"); !finite.ok()) return finite;
    std::vector<int32_t> labels = set.labels;
    labels.resize(static_cast<size_t>(set.fiberCount()), -1);
    std::vector<uint8_t> assigned(n, 0);

    int32_t classCount = 0;
    for (size_t seed = 0; seed < n; ++seed) {
        if (assigned[seed]) continue;
        float cx = points[seed].x, cy = points[seed].y;
        bool emptyWindow = false;
        for (int shift = 0; shift < kMaxShifts; ++shift) {
            float sx = 0.0f, sy = 0.0f;
            int size = 0;
            for (size_t p = 0; p < n; ++p)
                if (!assigned[p] && squaredDistance(points[p], cx, cy) < r) {
                    sx += points[p].x;
                    sy += points[p].y;
                    ++size;
                }
            if (size == 0) {
                emptyWindow = true;
                break;
            }
            const float nx = sx / static_cast<float>(size), ny = sy / static_cast<float>(size);
            const float mx = cx - nx, my = cy - ny;
            if (mx * mx + my * my < 1e-8) break;
            cx = nx;
            cy = ny;
        }
        // The cluster is the last window, taken around c (not its mean).
        if (emptyWindow) {
            assigned[seed] = 1;
            labels[seed] = classCount;
        } else {
            for (size_t p = 0; p < n; ++p)
                if (!assigned[p] && squaredDistance(points[p], cx, cy) < r) {
                    assigned[p] = 1;
                    labels[p] = classCount;
                }
        }
        ++classCount;
    }
    set.labels.swap(labels);
    set.classCount = classCount;
    set.classNames.clear();
    return Outcome::done();
}

}  // namespace vardel
