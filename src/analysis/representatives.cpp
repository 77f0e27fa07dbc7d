#include "analysis/representatives.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <cstddef>
#include <cstdio>
#include <new>

#include "analysis/embedding.h"
#include "analysis/embedding_clustering.h"
#include "analysis/label_propagation.h"
#include "analysis/line_abstraction.h"
#include "analysis/memory_guard.h"
#include "analysis/single_linkage.h"
#include "common/progress.h"
#include "data/fiber_shown.h"

namespace vardel {
namespace {

// The tables a distance matrix computation holds at once.
constexpr int kDistanceTables = 4;

// The representatives' points of the full set's embedding, and which of
// them have a shown member.
Outcome takeRepresentativePoints(const FiberSet& full, RepresentativeAnalysis& reps) {
    // The loop below reads the full embedding at representative fiber indices, so an embedding
    // shorter than the fiber list is refused before anything is resized.
    if (!hasEmbedding(full)) return Outcome::failed(kNoEmbeddingMessage);
    if (full.embeddingCount() < full.fiberCount()) return Outcome::failed(kNoEmbeddingMessage);
    const int r = reps.representativeCount();
    // visible starts at 0 and is raised per group below. passesFilter is 1 for every
    // representative, so the full set's filters reach clustering only through visible.
    reps.set.embedding.resize(static_cast<size_t>(r));
    reps.set.visible.assign(static_cast<size_t>(r), 0);
    reps.set.passesFilter.assign(static_cast<size_t>(r), 1);
    for (int g = 0; g < r; ++g) {
        // A representative is a full-set fiber index, so its point is the one the full embedding
        // already holds for that fiber.
        reps.set.embedding[static_cast<size_t>(g)] =
            full.embedding[static_cast<size_t>(reps.groups.representatives[static_cast<size_t>(g)])];
        // A representative takes part as soon as one member is shown; the break stops at the first
        // such member.
        for (const int32_t m : reps.groups.membersOf(g))
            if (fiberShown(full, static_cast<size_t>(m))) {
                reps.set.visible[static_cast<size_t>(g)] = 1;
                break;
            }
    }
    return Outcome::done();
}

Outcome embedOnRepresentatives(FiberSet& full, RepresentativeAnalysis& reps, uint32_t seed, int& elapsedMs,
                               Progress& progress) {
    if (!reps.belongsTo(full)) return Outcome::failed(kNoDistanceMatrixMessage);
    // A refusal or cancel returns here, before full.embedding is touched.
    if (Outcome o = computeEmbedding(reps.set, seed, elapsedMs, progress); !o.ok()) return o;
    // Fibers in no group are never written in the loop, so they stay at 0 0.
    std::vector<Point2> points(static_cast<size_t>(full.fiberCount()), Point2{0.0f, 0.0f});
    for (size_t i = 0; i < points.size(); ++i) {
        const int32_t g = reps.groups.groupOf[i];
        if (g >= 0) points[i] = reps.set.embedding[static_cast<size_t>(g)];
    }
    full.embedding = std::move(points);
    return Outcome::done();
}

}  // namespace

bool runsOnRepresentatives(int fiberCount, const RepresentativeSettings& settings) {
    // The test is strictly greater than: with above = 1000, a set of exactly 1000 fibers runs on
    // every fiber.
    if (settings.above) return fiberCount > *settings.above;
    // Without a number, the choice depends on whether four N x N tables of this fiber count fit in
    // the available memory.
    return !checkTablesFit(fiberCount, kDistanceTables).ok();
}

bool RepresentativeAnalysis::belongsTo(const FiberSet& full) const {
    // The size check on groupOf guards the indexing by fiber that every spread does, even when
    // stamp and count match.
    return fiberListStamp == full.fiberListStamp && fiberCount == full.fiberCount() &&
           groups.groupOf.size() == static_cast<size_t>(fiberCount);
}

bool RepresentativeAnalysis::belongsTo(const FiberSet& full, float atThreshold) const {
    // Exact float comparison: a grouping counts only at the very threshold it was made with.
    return belongsTo(full) && threshold == atThreshold;
}

std::string representativesDescription(const RepresentativeAnalysis& reps) {
    return "ran on " + std::to_string(reps.representativeCount()) + " representatives of " +
           std::to_string(reps.fiberCount) + " fibers";
}

Outcome groupRepresentatives(const FiberSet& set, float threshold, Progress& progress, RepresentativeAnalysis& out) {
    // Written as !(threshold > 0) so that NaN is refused too; infinity is caught by isfinite.
    if (!(threshold > 0.0f) || !std::isfinite(threshold))
        return Outcome::failed("The grouping needs a distance threshold in millimetres above 0.");
    QuickBundlesOptions options;
    options.threshold = threshold;
    // All work goes into this local value and is moved into out only at the end, so every early
    // return leaves out as it was.
    RepresentativeAnalysis made;
    if (Outcome o = reduceFibers(set, options, kDefaultResampledPoints, progress, made.groups); !o.ok()) return o;
    const int r = made.groups.groupCount();
    // The fit can only be checked after grouping, since the number of representatives is known
    // only then.
    if (Outcome fits = checkTablesFit(r, kDistanceTables); !fits.ok()) {
        char text[160];
        std::snprintf(text, sizeof text, "Grouping at %g mm leaves %d representatives of %d fibers, ",
                      static_cast<double>(threshold), r, set.fiberCount());
        return Outcome::failed(std::string(text) + "still too many for the distance tables. " +
                               "A larger threshold makes fewer groups.\n" + fits.message);
    }
    // Copying the representatives can allocate a lot; an allocation failure becomes a refusal and
    // out is left as it was.
    try {
        made.set.fibers.resize(static_cast<size_t>(r));
        for (int g = 0; g < r; ++g)
            made.set.fibers[static_cast<size_t>(g)].copyFrom(
                set.fibers[static_cast<size_t>(made.groups.representatives[static_cast<size_t>(g)])]);
    } catch (const std::bad_alloc&) {
        return Outcome::failed("Not enough memory for the representatives of " + std::to_string(set.fiberCount()) +
                               " fibers.");
    }
    made.set.resetFiberFlags();
    made.fiberListStamp = set.fiberListStamp;
    made.fiberCount = set.fiberCount();
    made.threshold = threshold;
    out = std::move(made);
    return Outcome::done();
}

void spreadRepresentativeLabels(const RepresentativeAnalysis& reps, std::span<const int32_t> repLabels,
                                FiberSet& full, bool onlyUnlabelled, bool onlyShown) {
    // Labels are grown with -1 to one per fiber, so every member index below is in range and new
    // entries count as unlabelled.
    if (full.labels.size() < static_cast<size_t>(full.fiberCount()))
        full.labels.resize(static_cast<size_t>(full.fiberCount()), -1);
    // If repLabels is shorter than the group count, only the first groups are labelled; the other
    // members keep their labels.
    const int groups = std::min(reps.groups.groupCount(), static_cast<int>(repLabels.size()));
    for (int g = 0; g < groups; ++g)
        for (const int32_t m : reps.groups.membersOf(g)) {
            int32_t& label = full.labels[static_cast<size_t>(m)];
            if (onlyUnlabelled && label != -1) continue;
            if (onlyShown && !fiberShown(full, static_cast<size_t>(m))) continue;
            label = repLabels[static_cast<size_t>(g)];
        }
}

Outcome computeDistanceMatrix(RepresentativeAnalysis& reps, DistanceMethod method, float alpha, float beta,
                              Progress& progress) {
    return computeDistanceMatrix(reps.set, method, alpha, beta, progress);
}

Outcome computeEmbedding(FiberSet& full, RepresentativeAnalysis& reps, uint32_t seed, int& elapsedMs,
                         Progress& progress) {
    return embedOnRepresentatives(full, reps, seed, elapsedMs, progress);
}

Outcome createEmbedding(FiberSet& full, RepresentativeAnalysis& reps, uint32_t seed, int& elapsedMs,
                        Progress& progress) {
    Outcome o = embedOnRepresentatives(full, reps, seed, elapsedMs, progress);
    // embedding3D is derived only after a successful embedding, so a refusal or cancel leaves it
    // untouched.
    if (o.ok()) deriveEmbedding3D(full, seed);
    return o;
}

Outcome clusterKMeans(FiberSet& full, RepresentativeAnalysis& reps, int k, uint64_t seed) {
    if (!reps.belongsTo(full)) return Outcome::failed(kNoEmbeddingMessage);
    if (Outcome o = takeRepresentativePoints(full, reps); !o.ok()) return o;
    if (Outcome o = clusterKMeans(reps.set, k, seed); !o.ok()) return o;
    // Only shown members take a cluster (onlyShown), matching the representatives that took part
    // through visible.
    spreadRepresentativeLabels(reps, reps.set.labels, full, false, true);
    full.classCount = reps.set.classCount;
    // The class ids come from the new clustering, so any names of earlier classes no longer apply.
    full.classNames.clear();
    return Outcome::done();
}

Outcome clusterMeanShift(FiberSet& full, RepresentativeAnalysis& reps, float r) {
    if (!reps.belongsTo(full)) return Outcome::failed(kNoEmbeddingMessage);
    if (Outcome o = takeRepresentativePoints(full, reps); !o.ok()) return o;
    if (Outcome o = clusterMeanShift(reps.set, r); !o.ok()) return o;
    spreadRepresentativeLabels(reps, reps.set.labels, full);
    full.classCount = reps.set.classCount;
    full.classNames.clear();
    return Outcome::done();
}

Outcome buildSingleLinkage(RepresentativeAnalysis& reps, Progress& progress) {
    return buildSingleLinkage(reps.set, progress);
}

void applyLinkageLevel(FiberSet& full, RepresentativeAnalysis& reps, int level) {
    const size_t r = static_cast<size_t>(reps.representativeCount());
    // These conditions leave the sets unchanged when the level is outside 0 .. R - 1 or when the
    // representatives have no complete R x R linkage table.
    if (!reps.belongsTo(full) || level < 0 || static_cast<size_t>(level) >= r ||
        reps.set.linkageTable.size() != r * r)
        return;
    applyLinkageLevel(reps.set, level);
    spreadRepresentativeLabels(reps, reps.set.labels, full);
    full.classCount = reps.set.classCount;
    full.classNames.clear();
    // One slot per class plus one, sized as installLevel sizes them for a plain set.
    full.classCurves.assign(static_cast<size_t>(full.classCount) + 1, Fiber{});
    full.classCurveEmbedding.assign(static_cast<size_t>(full.classCount) + 1, Point2{});
}

Outcome propagateLabels(FiberSet& full, RepresentativeAnalysis& reps) {
    const size_t r = static_cast<size_t>(reps.representativeCount());
    if (!reps.belongsTo(full) || !hasDistanceMatrix(reps.set) || reps.set.combinedDistances->size() != r * r)
        return Outcome::failed(kNoDistanceMatrixMessage);
    // A classCount of 0 or less means there are no user classes to seed the propagation.
    if (full.classCount <= 0) return Outcome::failed(kNoUserLabelsMessage);
    std::vector<int32_t> seeds(r, -1);
    for (size_t g = 0; g < r; ++g) {
        // The map is ordered by label, and the strict > below keeps the first label among equal
        // counts. For example, votes {2: 3, 5: 3} seed class 2. A group with no labelled member
        // stays -1.
        std::map<int32_t, int> votes;
        for (const int32_t m : reps.groups.membersOf(static_cast<int>(g))) {
            // A member index past the end of labels counts as unlabelled.
            const int32_t label = static_cast<size_t>(m) < full.labels.size() ? full.labels[static_cast<size_t>(m)] : -1;
            if (label != -1) ++votes[label];
        }
        int best = 0;
        for (const auto& [label, count] : votes)
            if (count > best) {
                best = count;
                seeds[g] = label;
            }
    }
    propagateLabels(std::span<int32_t>(seeds), *reps.set.combinedDistances);
    // onlyUnlabelled: members that already had a label keep it; only those at -1 take the
    // propagated class.
    spreadRepresentativeLabels(reps, seeds, full, true);
    return Outcome::done();
}

Outcome abstractLines(FiberSet& full, RepresentativeAnalysis& reps, uint32_t seed, int& elapsedMs,
                      Progress& progress) {
    // A set that already has an abstraction returns success without running again.
    if (full.abstractionAvailable) return Outcome::done();
    const size_t n = static_cast<size_t>(full.fiberCount());
    FiberSet& own = reps.set;
    const size_t r = static_cast<size_t>(own.fiberCount());
    if (!reps.belongsTo(full) || r == 0 || !hasDistanceMatrix(own) || own.combinedDistances->size() != r * r)
        return Outcome::failed(kNoDistanceMatrixMessage);
    // embedding3D holds three floats per fiber, so it must have at least 3 n entries.
    if (!hasEmbedding(full) || full.embedding.size() < n || !full.embeddingLoaded || full.embedding3D.size() < 3 * n)
        return Outcome::failed(kNoEmbeddingMessage);

    // The abstraction replaces the fibers of the set it runs on: it runs on
    // a set of its own holding the representatives and their tables, which
    // then go back.
    FiberSet lines;
    // The fibers are copied, so reps.set keeps its own. The three base tables are moved out and
    // must be moved back on every path below.
    lines.fibers = own.fibers;
    lines.closestPointDistances = std::move(own.closestPointDistances);
    lines.profileDistances = std::move(own.profileDistances);
    lines.faDistances = std::move(own.faDistances);
    lines.combinedDistances = own.combinedDistances;
    lines.distancesValid = own.distancesValid;
    lines.embedding.resize(r);
    lines.embedding3D.resize(3 * r);
    for (size_t g = 0; g < r; ++g) {
        const size_t rep = static_cast<size_t>(reps.groups.representatives[g]);
        lines.embedding[g] = full.embedding[rep];
        for (size_t c = 0; c < 3; ++c) lines.embedding3D[3 * g + c] = full.embedding3D[3 * rep + c];
    }
    lines.embeddingLoaded = 1;
    lines.resetFiberFlags();
    const Outcome made = abstractLines(lines, seed, elapsedMs, progress);
    const bool abstracted = made.ok() && lines.abstractionAvailable;
    // On success the abstraction holds the representatives' tables as its originals; otherwise
    // they are still in lines' base fields. Either way own gets them back.
    own.closestPointDistances = std::move(abstracted ? lines.originalClosestPointDistances : lines.closestPointDistances);
    own.profileDistances = std::move(abstracted ? lines.originalProfileDistances : lines.profileDistances);
    own.faDistances = std::move(abstracted ? lines.originalFaDistances : lines.faDistances);
    // A failure or cancel returns only after the tables are restored, and full has not been
    // changed yet.
    if (!abstracted) return made;

    // Each fiber's line is the abstract index of its group's representative.
    std::vector<int32_t> lineOf(n, 0);  // a fiber in no group joins the first line
    for (size_t i = 0; i < n; ++i)
        if (const int32_t g = reps.groups.groupOf[i]; g >= 0) lineOf[i] = lines.abstractIndex[static_cast<size_t>(g)];
    full.originalFibers = std::move(full.fibers);
    // Only the first n points are kept as the original embedding, one per fiber.
    full.originalEmbedding.assign(full.embedding.begin(), full.embedding.begin() + static_cast<std::ptrdiff_t>(n));
    // The originals are the full set's fibers, whose base tables were never built, so these are
    // left empty.
    full.originalClosestPointDistances.clear();
    full.originalProfileDistances.clear();
    full.originalFaDistances.clear();
    full.abstractFibers = std::move(lines.abstractFibers);
    full.abstractEmbedding = std::move(lines.abstractEmbedding);
    full.abstractClosestPointDistances = std::move(lines.abstractClosestPointDistances);
    full.abstractProfileDistances = std::move(lines.abstractProfileDistances);
    full.abstractFaDistances = std::move(lines.abstractFaDistances);
    full.abstractIndex = std::move(lineOf);
    full.abstractionAvailable = 1;
    full.abstractShown = 0;
    switchAbstraction(full, seed);
    return Outcome::done();
}

}  // namespace vardel
