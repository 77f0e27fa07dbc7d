#include "data/fiber_set.h"

#include <algorithm>
#include <atomic>
#include <cfloat>

#include "data/fiber_measures.h"
#include "data/huge_pages.h"
#include "data/line_tangents.h"

namespace vardel {

namespace {

void storeHistogram(const Histogram& h, float& min, float& max, std::vector<float>& heights,
                    int& binCount, std::vector<float>& edges) {
    min = h.min;
    max = h.max;
    heights = h.heights;
    edges = h.edges;
    binCount = static_cast<int>(h.heights.size());
}

// One counter for both stamps: no value is ever handed out twice.
uint64_t nextStamp() {
    static std::atomic<uint64_t> lastStamp{0};
    return ++lastStamp;
}

}  // namespace

void FiberSet::resetFiberFlags() {
    const size_t n = fibers.size();
    selected.assign(n, 0);
    previousSelection.assign(n, 0);
    visible.assign(n, 1);
    passesFilter.assign(n, 1);
    labels.assign(n, -1);
}

void FiberSet::computeLengthHistogram() {
    std::vector<float> values;
    values.reserve(fibers.size());
    for (const Fiber& f : fibers) values.push_back(f.length);
    storeHistogram(computeHistogram(values, kHistogramBins, LastBinRule::ExtraCount), lengthMin,
                   lengthMax, lengthHistogram, lengthBinCount, lengthBinEdges);
}

void FiberSet::computeFaHistogram() {
    std::vector<float> values;
    values.reserve(fibers.size());
    for (const Fiber& f : fibers) values.push_back(f.meanFA);
    storeHistogram(computeHistogram(values, kHistogramBins, LastBinRule::WidenLastEdge), faMin,
                   faMax, faHistogram, faBinCount, faBinEdges);
}

void FiberSet::computeCurvatureHistogram() {
    std::vector<float> values;
    values.reserve(fibers.size());
    for (const Fiber& f : fibers) values.push_back(f.meanCurvature);
    storeHistogram(computeHistogram(values, kHistogramBins, LastBinRule::WidenLastEdge),
                   curvatureMin, curvatureMax, curvatureHistogram, curvatureBinCount,
                   curvatureBinEdges);
}

void FiberSet::computeNormalisation() {
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    float hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    bool any = false;
    for (const Fiber& f : fibers) {
        for (const Vec3& p : f.points) {
            const float c[3] = {p.x, p.y, p.z};
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], c[a]);
                hi[a] = std::max(hi[a], c[a]);
            }
            any = true;
        }
    }
    if (!any) {
        // Nothing to frame: leave the view untransformed.
        center = {0.0f, 0.0f, 0.0f};
        scale = 1.0f;
        return;
    }
    float extent = 0.0f;
    for (int a = 0; a < 3; ++a) extent = std::max(extent, hi[a] - lo[a]);
    for (int a = 0; a < 3; ++a) center[a] = (hi[a] + lo[a]) * 0.5f;
    // All points on one spot have no size to fit; centre on it unscaled.
    scale = extent > 0.0f ? 1.0f / (1.4f * extent) : 1.0f;
}

void FiberSet::renewFiberListStamp() { fiberListStamp = nextStamp(); }

void FiberSet::rebuildVertexArrays() {
    pointsStamp = nextStamp();
    const size_t n = fibers.size();
    firstVertex.assign(n, 0);
    vertexCounts.assign(n, 0);
    int32_t total = 0;
    for (size_t i = 0; i < n; ++i) {
        firstVertex[i] = total;
        vertexCounts[i] = static_cast<int32_t>(fibers[i].points.size());
        total += vertexCounts[i];
    }
    // A block large enough is refilled where it is: a loader may hand over
    // the points it read, already in this order.
    reserveWithHugePages(vertexArray, 3 * static_cast<size_t>(total));
    vertexArray.resize(3 * static_cast<size_t>(total));
    boundsMin = {FLT_MAX, FLT_MAX, FLT_MAX};
    boundsMax = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    size_t k = 0;
    for (const Fiber& f : fibers) {
        for (const Vec3& p : f.points) {
            const float c[3] = {p.x, p.y, p.z};
            for (int a = 0; a < 3; ++a) {
                vertexArray[k++] = c[a];
                if (c[a] < boundsMin[a]) boundsMin[a] = c[a];
                if (c[a] > boundsMax[a]) boundsMax[a] = c[a];
            }
        }
    }
    // Released, not just emptied: the new points may never be drawn as lit
    // lines or tubes.
    std::vector<float>().swap(tangentArray);
    std::vector<Vec3>().swap(tubeVertices);
    std::vector<Vec3>().swap(tubeNormals);
}

void FiberSet::buildTangentArray() {
    reserveWithHugePages(tangentArray, vertexArray.size());
    tangentArray.assign(vertexArray.size(), 0.0f);
    const int n = static_cast<int>(std::min(firstVertex.size(), vertexCounts.size()));
    computeLineTangents(vertexArray.data(), firstVertex.data(), vertexCounts.data(), n,
                        tangentArray.data());
}

void FiberSet::allocateColorArray() {
    const size_t n = 4 * static_cast<size_t>(vertexTotal());
    reserveWithHugePages(colorArray, n);
    colorArray.resize(n);
}

void FiberSet::discardAnalysisResults() {
    distancesValid = 0;
    closestPointDistances.clear();
    profileDistances.clear();
    faDistances.clear();
    combinedDistances.reset();
    embedding.clear();
    embedding3D.clear();
    embeddingLoaded = 0;
    linkageTable.clear();
    classCurves.clear();
    classCurveEmbedding.clear();
    abstractIndex.clear();
    abstractionAvailable = 0;
    abstractShown = 0;
    originalFibers.clear();
    originalEmbedding.clear();
    originalClosestPointDistances.clear();
    originalProfileDistances.clear();
    originalFaDistances.clear();
    abstractFibers.clear();
    abstractEmbedding.clear();
    abstractClosestPointDistances.clear();
    abstractProfileDistances.clear();
    abstractFaDistances.clear();
    tractogramSource.reset();
}

std::vector<int> FiberSet::shownFiberIndices() const {
    std::vector<int> shown;
    for (size_t i = 0; i < fibers.size(); ++i) {
        const bool isVisible = i >= visible.size() || visible[i] != 0;
        const bool passes = i >= passesFilter.size() || passesFilter[i] != 0;
        if (isVisible && passes) shown.push_back(static_cast<int>(i));
    }
    return shown;
}

}  // namespace vardel
