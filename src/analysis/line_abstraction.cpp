#include "analysis/line_abstraction.h"

#include <algorithm>
#include <vector>

#include "analysis/distance_matrix.h"
#include "analysis/embedding.h"
#include "analysis/memory_guard.h"
#include "analysis/principal_curves.h"
#include "data/fiber_set.h"
#include "common/progress.h"

namespace vardel {
namespace {

// For each fiber: every other fiber closer than the radius, in increasing
// index, then the fiber itself.
std::vector<std::vector<int>> findNeighbourhoods(const std::vector<float>& table, int n) {
    std::vector<std::vector<int>> lists(n);
    for (int i = 0; i < n; ++i) {
        const float* row = table.data() + static_cast<size_t>(i) * n;
        for (int j = 0; j < n; ++j)
            if (j != i && row[j] < abstractionRadius) lists[i].push_back(j);
        lists[i].push_back(i);
    }
    return lists;
}

// Label of every fiber of the list being switched to, taken from the labels
// of the list shown now. Indices that do not fit give -1 rather than reading
// past either list.
std::vector<int32_t> labelsForOriginals(const FiberSet& set, int originalCount) {
    std::vector<int32_t> result(originalCount, -1);
    for (int i = 0; i < originalCount && i < static_cast<int>(set.abstractIndex.size()); ++i) {
        const int line = set.abstractIndex[i];
        if (line >= 0 && line < static_cast<int>(set.labels.size())) result[i] = set.labels[line];
    }
    return result;
}

std::vector<int32_t> labelsForLines(const FiberSet& set, int lineCount) {
    std::vector<int32_t> result(lineCount, -1);
    const int members = static_cast<int>(std::min(set.abstractIndex.size(), set.labels.size()));
    // Increasing index: the highest-index member is written last and wins.
    for (int j = 0; j < members; ++j) {
        const int line = set.abstractIndex[j];
        if (line >= 0 && line < lineCount) result[line] = set.labels[j];
    }
    return result;
}

}  // namespace

Outcome abstractLines(FiberSet& set, uint32_t seed, int& elapsedMs, Progress& progress) {
    if (set.abstractionAvailable) return Outcome::done();

    const int n = set.fiberCount();
    const size_t square = static_cast<size_t>(n) * static_cast<size_t>(n);
    if (!hasDistanceMatrix(set) || set.combinedDistances->size() != square ||
        set.closestPointDistances.size() != square || set.profileDistances.size() != square ||
        set.faDistances.size() != square)
        return Outcome::failed(kNoDistanceMatrixMessage);
    if (!hasEmbedding(set) || set.embeddingCount() < n || !set.embeddingLoaded ||
        set.embedding3D.size() < 3 * static_cast<size_t>(n))
        return Outcome::failed(kNoEmbeddingMessage);

    ProgressShare linesProgress(progress, 0.0, 0.1);
    ProgressShare tablesProgress(progress, 0.1, 0.9);
    ProgressShare embeddingProgress(progress, 0.9, 1.0);

    const std::vector<std::vector<int>> lists = findNeighbourhoods(*set.combinedDistances, n);

    std::vector<uint8_t> assigned(n, 0);
    std::vector<int32_t> index(n, -1);
    std::vector<Fiber> lines;
    std::vector<int> seeds;
    int unassigned = n;
    while (unassigned > 0) {
        // Lists keep the fibers assigned earlier, so a seed's list may pull
        // members away from lines already built.
        int s = -1;
        for (int i = 0; i < n; ++i)
            if (!assigned[i] && (s < 0 || lists[i].size() > lists[s].size())) s = i;
        const std::vector<int>& members = lists[s];
        const int a = static_cast<int>(lines.size());

        Fiber line;
        line.setPoints(meanCurve(set, members));
        line.computeCurvature();
        float faSum = 0.0f;
        for (int k : members) faSum += set.fibers[k].meanFA;
        line.meanFA = faSum / static_cast<float>(members.size());
        line.meanFrameTrace = 1.0f;
        line.meanLinear = 1.0f;
        line.meanPlanar = 1.0f;
        line.meanSpherical = 1.0f;

        for (int k : members) {
            index[k] = a;
            if (!assigned[k]) {
                assigned[k] = 1;
                --unassigned;
            }
        }
        lines.push_back(std::move(line));
        seeds.push_back(s);
        // A display repaint per line would cost more than the line itself.
        if ((a % 32 == 0 || unassigned == 0) &&
            !linesProgress.update(static_cast<double>(n - unassigned) / n))
            return Outcome::cancelled();
    }
    const int lineCount = static_cast<int>(lines.size());
    // The originals' tables move into their backups; what is new are the
    // lines' four tables, their three backups and the copies the switch
    // makes of them.
    Outcome fits = checkTablesFit(lineCount, 8);
    if (!fits.ok()) return fits;

    // Each line's 3D position is the mean of its member fibers (2D embedding
    // for x and y, the 3D companion's depth for z).
    std::vector<float> positions(3 * static_cast<size_t>(lineCount), 0.0f);
    std::vector<int> memberCount(lineCount, 0);
    for (int j = 0; j < n; ++j) {
        const int k = index[j];
        positions[3 * k] += set.embedding[j].x;
        positions[3 * k + 1] += set.embedding[j].y;
        positions[3 * k + 2] += set.embedding3D[3 * static_cast<size_t>(j) + 2];
        ++memberCount[k];
    }
    for (int k = 0; k < lineCount; ++k) {
        if (memberCount[k] == 0) {
            // Every fiber of this line moved on to later lines; it still
            // stands for the neighbourhood it was built from.
            for (int j : lists[seeds[k]]) {
                positions[3 * k] += set.embedding[j].x;
                positions[3 * k + 1] += set.embedding[j].y;
                positions[3 * k + 2] += set.embedding3D[3 * static_cast<size_t>(j) + 2];
            }
            memberCount[k] = static_cast<int>(lists[seeds[k]].size());
        }
        const float count = static_cast<float>(memberCount[k]);
        for (int c = 0; c < 3; ++c) positions[3 * k + c] /= count;
    }

    // The lines' tables and embedding are built aside: a refusal or a cancel
    // on the way leaves the set exactly as it was.
    FiberSet lineSet;
    lineSet.fibers = lines;
    lineSet.distancesValid = 0;
    lineSet.embedding3D = std::move(positions);
    lineSet.embeddingLoaded = 1;
    Outcome built = buildBaseTables(lineSet, tablesProgress);
    if (!built.ok()) return built;
    deriveMean(lineSet);
    int milliseconds = 0;
    Outcome embedded = computeEmbedding(lineSet, seed, milliseconds, embeddingProgress);
    if (!embedded.ok()) return embedded;

    set.originalFibers = std::move(set.fibers);
    set.originalEmbedding.assign(set.embedding.begin(), set.embedding.begin() + n);
    set.originalClosestPointDistances = std::move(set.closestPointDistances);
    set.originalProfileDistances = std::move(set.profileDistances);
    set.originalFaDistances = std::move(set.faDistances);

    set.abstractFibers = std::move(lines);
    set.abstractEmbedding = lineSet.embedding;
    set.abstractClosestPointDistances = lineSet.closestPointDistances;
    set.abstractProfileDistances = lineSet.profileDistances;
    set.abstractFaDistances = lineSet.faDistances;

    set.fibers = std::move(lineSet.fibers);
    set.embedding = std::move(lineSet.embedding);
    set.closestPointDistances = std::move(lineSet.closestPointDistances);
    set.profileDistances = std::move(lineSet.profileDistances);
    set.faDistances = std::move(lineSet.faDistances);
    set.combinedDistances = std::move(lineSet.combinedDistances);
    set.distancesValid = lineSet.distancesValid;
    set.embedding3D = std::move(lineSet.embedding3D);
    set.embeddingLoaded = 1;
    set.abstractIndex = std::move(index);

    set.abstractionAvailable = 1;
    set.abstractShown = 0;
    switchAbstraction(set, seed);
    elapsedMs = milliseconds;
    return Outcome::done();
}

void switchAbstraction(FiberSet& set, uint32_t seed) {
    if (!set.abstractionAvailable) return;

    std::vector<int32_t> newLabels;
    if (set.abstractShown == 1) {
        newLabels = labelsForOriginals(set, static_cast<int>(set.originalFibers.size()));
        set.fibers = set.originalFibers;
        set.embedding = set.originalEmbedding;
        set.closestPointDistances = set.originalClosestPointDistances;
        set.profileDistances = set.originalProfileDistances;
        set.faDistances = set.originalFaDistances;
        set.abstractShown = 0;
    } else {
        newLabels = labelsForLines(set, static_cast<int>(set.abstractFibers.size()));
        set.fibers = set.abstractFibers;
        set.embedding = set.abstractEmbedding;
        set.closestPointDistances = set.abstractClosestPointDistances;
        set.profileDistances = set.abstractProfileDistances;
        set.faDistances = set.abstractFaDistances;
        set.abstractShown = 1;
    }
    set.combinedDistances.reset();
    // The merge hierarchy indexes the list just left; the level slider must
    // not read it for the other one.
    set.linkageTable.clear();

    set.renewFiberListStamp();
    set.resetFiberFlags();
    set.labels = std::move(newLabels);

    const size_t n = static_cast<size_t>(set.fiberCount());
    if (set.closestPointDistances.size() == n * n)
        deriveMean(set);
    else
        // A configuration file whose table companion was missing leaves no
        // table for this list: no matrix rather than one of the wrong size.
        set.distancesValid = 0;
    set.computeLengthHistogram();
    set.computeFaHistogram();
    set.computeCurvatureHistogram();
    set.rebuildVertexArrays();
    set.allocateColorArray();
    deriveEmbedding3D(set, seed);
}

}  // namespace vardel
