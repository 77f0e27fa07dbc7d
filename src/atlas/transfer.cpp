/*
 * Gives each fiber of the left set a class from the atlas in the right set by way of prototype
 * fibers picked from the atlas. classifyFromAtlas first checks the options and the atlas, then
 * picks the prototypes. It picks them class by class, or from the atlas's combined distance table,
 * computing a Mean table aside when none is present. It labels the targets either by propagation
 * over one (N + P)^2 closest-point table or by nearest prototype alone, then clears labels beyond
 * the rejection distance and installs the atlas's classes and names. The table computed aside is
 * moved into the atlas only after the labels are installed.
 */
#include "atlas/transfer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "analysis/distance_matrix.h"
#include "analysis/label_propagation.h"
#include "analysis/memory_guard.h"
#include "atlas/atlas_set.h"
#include "atlas/nearest_prototype.h"
#include "atlas/prototypes.h"
#include "common/progress.h"
#include "data/fiber_set.h"

namespace vardel {
namespace {

// The four tables computeDistanceMatrix holds at once.
constexpr int kAtlasTablesAtOnce = 4;

// The kernel reads nothing but the points.
Fiber pointsOnly(const Fiber& f) {
    // Every other field of the copy keeps its default value.
    Fiber copy;
    copy.points = f.points;
    copy.pointCount = f.pointCount;
    return copy;
}

// Some atlas fiber carries one of the atlas's classes.
bool hasLabelledFiber(const FiberSet& right) {
    // Labels of -1 or of classCount and above do not count, so an atlas with no labels, or with
    // only such labels, gives false.
    for (const int32_t l : right.labels)
        if (l >= 0 && l < right.classCount) return true;
    return false;
}

// Replaces the target's whole labelling, then rebuilds the vertex and colour arrays so the display
// follows the new labels; transferLabels passes no class names.
void installLabels(FiberSet& left, std::vector<int32_t> labels, int32_t classCount,
                   std::vector<std::string> classNames) {
    left.resetFiberFlags();
    left.labels = std::move(labels);
    left.classCount = classCount;
    left.classNames = std::move(classNames);
    left.rebuildVertexArrays();
    left.allocateColorArray();
}

// The N targets' labels by propagation over the (N + P)^2 table, and each
// target's distance to its nearest prototype (an entry of that table).
Outcome labelsByTable(const FiberSet& left, const std::vector<Fiber>& prototypes, std::span<const int32_t> classIds,
                      Progress& progress, const KernelOptions& options, std::vector<int32_t>& out,
                      std::vector<float>& nearestDistance) {
    // Targets take rows 0 .. n-1 and prototypes n .. total-1; for example 1000 targets and 50
    // prototypes make a 1050 x 1050 table of 1,102,500 floats.
    const std::size_t n = static_cast<std::size_t>(left.fiberCount());
    const std::size_t total = n + prototypes.size();
    // One table: the directed distances are made symmetric in place.
    if (Outcome fit = checkTablesFit(static_cast<int>(total), 1); !fit.ok()) return fit;

    std::vector<Fiber> both;
    both.reserve(total);
    for (const Fiber& f : left.fibers) both.push_back(pointsOnly(f));
    for (const Fiber& f : prototypes) both.push_back(pointsOnly(f));
    std::vector<float> table;
    // A false return from the kernel means the user cancelled; out and nearestDistance are then
    // left as they were.
    if (!computeClosestPointTable(both, table, progress, options)) return Outcome::cancelled();
    // In tiles: walking a whole column per row would miss the cache on
    // every entry of a large table.
    constexpr std::size_t kTile = 64;
    // Only tiles on or above the diagonal are visited, and within them only j > i, so each pair is
    // averaged exactly once and the diagonal is untouched; directed values 4 and 6 both become 5.
    for (std::size_t i0 = 0; i0 < total; i0 += kTile)
        for (std::size_t j0 = i0; j0 < total; j0 += kTile)
            for (std::size_t i = i0; i < std::min(i0 + kTile, total); ++i)
                for (std::size_t j = std::max(j0, i + 1); j < std::min(j0 + kTile, total); ++j) {
                    float& ij = table[i * total + j];
                    float& ji = table[j * total + i];
                    const float d = (ji + ij) / 2.0f;
                    ij = d;
                    ji = d;
                }

    // Row i, columns n and up, holds target i's distances to the prototypes; the minimum over them
    // starts from HUGE_VALF.
    nearestDistance.assign(n, HUGE_VALF);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = n; j < total; ++j) nearestDistance[i] = std::min(nearestDistance[i], table[i * total + j]);

    // Targets start unlabelled at -1, and prototype p seeds classIds[p], or -1 when classIds is
    // shorter than the prototype list. After propagation only the first n entries, the targets,
    // are kept.
    std::vector<int32_t> labels(total, -1);
    for (std::size_t p = 0; p < prototypes.size(); ++p)
        labels[n + p] = p < classIds.size() ? classIds[p] : -1;
    propagateLabels(labels, table);
    labels.resize(n);
    out = std::move(labels);
    return Outcome::done();
}

// Each target takes the class of its nearest prototype.
Outcome labelsByNearestPrototype(const FiberSet& left, const std::vector<Fiber>& prototypes,
                                 std::span<const int32_t> classIds, std::optional<float> within, Progress& progress,
                                 const KernelOptions& options, std::vector<int32_t>& out,
                                 std::vector<float>& nearestDistance) {
    // A target whose nearest index is negative, or past the end of classIds, stays at -1.
    std::vector<int32_t> nearest;
    if (!findNearestPrototypes(left.fibers, prototypes, within, nearest, nearestDistance, progress, options))
        return Outcome::cancelled();
    out.assign(nearest.size(), -1);
    for (std::size_t i = 0; i < nearest.size(); ++i) {
        const int32_t p = nearest[i];
        if (p >= 0 && static_cast<std::size_t>(p) < classIds.size()) out[i] = classIds[static_cast<std::size_t>(p)];
    }
    return Outcome::done();
}

// Without a distance nothing is cleared and 0 is returned. The test !(d <= beyond) also clears
// targets whose distance is NaN or still HUGE_VALF. With beyond 5 and distances 3, 5 and 7, only
// the third is cleared and the count is 1.
int reject(std::vector<int32_t>& labels, const std::vector<float>& nearestDistance, std::optional<float> beyond) {
    if (!beyond) return 0;
    int count = 0;
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (!(nearestDistance[i] <= *beyond)) {
            labels[i] = -1;
            ++count;
        }
    return count;
}

}  // namespace

// Always uses the full-table path with no rejection, and leaves the classes without names.
Outcome transferLabels(FiberSet& left, const std::vector<Fiber>& prototypes, std::span<const int32_t> classIds,
                       int32_t classCount, Progress& progress, const KernelOptions& options) {
    // Without a class to spread every label would only be cleared: the
    // user's classes stay and the warning says why nothing happened.
    if (classCount <= 0 || prototypes.empty()) return Outcome::failed(kNoUserLabelsMessage);
    std::vector<int32_t> labels;
    std::vector<float> nearest;
    if (Outcome o = labelsByTable(left, prototypes, classIds, progress, options, labels, nearest); !o.ok()) return o;
    installLabels(left, std::move(labels), classCount, {});
    return Outcome::done();
}

Outcome checkTransferOptions(const AtlasTransferOptions& options) {
    // A NaN or infinite rejection distance fails the finiteness test; options left unset always
    // pass.
    if (options.rejectBeyond && !(std::isfinite(*options.rejectBeyond) && *options.rejectBeyond >= 0.0f))
        return Outcome::failed("The rejection distance must be a number of millimetres >= 0.");
    if (options.denseUpTo && *options.denseUpTo < 0)
        return Outcome::failed("The number of fibers up to which the full table is used must be >= 0.");
    return Outcome::done();
}

// Text that is empty or only spaces and tabs gives an empty result, meaning no rejection.
RejectParse parseRejectDistance(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t");
    const std::string word = text.substr(first, last - first + 1);
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    // The whole trimmed word must be read, so "5mm" fails; values out of double range, infinite,
    // negative or too large for a float are refused as well. " 2.5 " gives 2.5f.
    if (end != word.c_str() + word.size() || errno == ERANGE || !std::isfinite(v) || v < 0.0 ||
        !std::isfinite(static_cast<float>(v)))
        return {std::nullopt, "The rejection distance must be empty (no rejection) or a number of millimetres >= 0, "
                              "not '" + word + "'."};
    return {static_cast<float>(v), std::nullopt};
}

// For example: "Atlas: 40 prototypes, 5 classes, 3 rejected (beyond 2.5 mm), nearest prototype".
std::string describeTransfer(const AtlasTransferReport& report, int classCount, const AtlasTransferOptions& options) {
    char text[256];
    std::snprintf(text, sizeof text, "Atlas: %d prototypes, %d classes", report.prototypeCount, classCount);
    std::string s = text;
    if (options.rejectBeyond) {
        std::snprintf(text, sizeof text, ", %d rejected (beyond %g mm)", report.rejected,
                      static_cast<double>(*options.rejectBeyond));
        s += text;
    }
    if (report.atlasTableComputed) s += " (atlas distances computed)";
    if (report.prototypesPerClass) s += ", prototypes class by class";
    if (report.nearestPrototypeOnly) s += ", nearest prototype";
    return s;
}

AtlasTransferReport classifyFromAtlas(FiberSet& left, FiberSet& right, Progress& progress,
                                      const KernelOptions& options) {
    return classifyFromAtlas(left, right, progress, AtlasTransferOptions{}, options);
}

// Each check before the first ProgressShare returns without touching either set.
AtlasTransferReport classifyFromAtlas(FiberSet& left, FiberSet& right, Progress& progress,
                                      const AtlasTransferOptions& transfer, const KernelOptions& options) {
    AtlasTransferReport report;
    if (Outcome valid = checkTransferOptions(transfer); !valid.ok()) {
        report.outcome = valid;
        return report;
    }
    if (right.fiberCount() == 0) {
        report.outcome = Outcome::failed(kNoRightSetMessage);
        return report;
    }
    // Warned before any work: an atlas without a labelled fiber has no
    // class to give.
    if (!hasLabelledFiber(right)) {
        report.outcome = Outcome::failed(kNoUserLabelsMessage);
        return report;
    }

    const int targetCount = left.fiberCount();
    // With denseUpTo set, the target counts as large when it has more fibers than that (8000
    // against 5000 is large). Without denseUpTo, a rejection distance alone makes it count as
    // large.
    const bool aboveSize =
        transfer.denseUpTo ? targetCount > *transfer.denseUpTo : transfer.rejectBeyond.has_value();
    // Neighbourhoods need the atlas's combined table. Without one for its
    // fibers, the Mean table is computed aside (so that a cancel leaves the
    // atlas as it was) and kept once the transfer has run - unless the
    // target is beyond the table's reach or the atlas's own tables would
    // not fit, or a rejection distance asks for finer prototypes: then each
    // class is covered on a table of its own.
    const std::size_t rightCount = static_cast<std::size_t>(right.fiberCount());
    // A table counts only when it holds exactly rightCount^2 entries.
    const bool haveTable = right.combinedDistances && right.combinedDistances->size() == rightCount * rightCount;
    const bool perClass = transfer.rejectBeyond.has_value() ||
                          (!haveTable && (aboveSize || !checkTablesFit(right.fiberCount(), kAtlasTablesAtOnce).ok()));
    const bool needTable = !haveTable && !perClass;
    // Holds the Mean tables so a failure or cancel leaves the atlas's tables as they were.
    FiberSet scratch;
    double transferStart = 0.0;
    AtlasPrototypes prototypes;
    if (perClass) {
        // Building the prototypes takes the first 30% of the progress and the transfer the rest;
        // the table path below splits it at 40%.
        ProgressShare share(progress, 0.0, 0.3);
        std::optional<float> widest;
        // The prototypes are built to half the rejection distance; 5 mm gives 2.5 mm.
        if (transfer.rejectBeyond) widest = *transfer.rejectBeyond / 2.0f;
        report.outcome = buildAtlasPrototypesPerClass(right, share, prototypes, options, widest);
        if (!report.outcome.ok()) return report;
        report.prototypesPerClass = true;
        transferStart = 0.3;
    } else {
        if (needTable) {
            scratch.fibers.reserve(rightCount);
            for (const Fiber& f : right.fibers) {
                // The copy also keeps the mean FA and the curvature profile, the inputs of the FA
                // and profile tables that are moved into the atlas at the end.
                Fiber copy = pointsOnly(f);
                copy.meanFA = f.meanFA;
                copy.curvatureProfile = f.curvatureProfile;
                copy.profileSize = f.profileSize;
                scratch.fibers.push_back(std::move(copy));
            }
            ProgressShare share(progress, 0.0, 0.4);
            report.outcome = computeDistanceMatrix(scratch, DistanceMean, 0.0f, 0.0f, share);
            if (!report.outcome.ok()) return report;
            transferStart = 0.4;
        }
        prototypes = buildAtlasPrototypes(right, needTable ? std::span<const float>(*scratch.combinedDistances)
                                                           : std::span<const float>(*right.combinedDistances));
    }
    report.prototypeCount = prototypes.count();
    std::vector<Fiber> prototypeFibers;
    prototypeFibers.reserve(prototypes.fibers.size());
    // prototypes.fibers holds indices into the atlas's fibers, not fibers.
    for (const int b : prototypes.fibers) prototypeFibers.push_back(pointsOnly(right.fibers[static_cast<std::size_t>(b)]));
    // Covers an atlas whose labels pass hasLabelledFiber but whose prototype building gave none.
    if (right.classCount <= 0 || prototypeFibers.empty()) {
        report.outcome = Outcome::failed(kNoUserLabelsMessage);
        return report;
    }

    ProgressShare share(progress, transferStart, 1.0);
    const int total = targetCount + prototypes.count();
    // The full table is skipped for large targets and when the (N + P)^2 table would not fit in
    // memory.
    report.nearestPrototypeOnly = aboveSize || !checkTablesFit(total, 1).ok();
    std::vector<int32_t> labels;
    std::vector<float> nearest;
    // Only the nearest-prototype path is given the rejection distance as its search limit; the
    // table path leaves rejection to reject() below.
    report.outcome = report.nearestPrototypeOnly
                         ? labelsByNearestPrototype(left, prototypeFibers, prototypes.classIds, transfer.rejectBeyond,
                                                    share, options, labels, nearest)
                         : labelsByTable(left, prototypeFibers, prototypes.classIds, share, options, labels, nearest);
    if (!report.outcome.ok()) return report;
    // Runs after either path, so a label farther than the distance from its nearest prototype is
    // cleared in both.
    report.rejected = reject(labels, nearest, transfer.rejectBeyond);
    // The atlas's classes, under the names the atlas gave them.
    installLabels(left, std::move(labels), right.classCount, right.classNames);
    // Reached only after the labels are installed, so a cancel earlier never leaves the atlas with
    // tables it did not have; distancesValid marks the moved tables as current.
    if (needTable) {
        right.closestPointDistances = std::move(scratch.closestPointDistances);
        right.profileDistances = std::move(scratch.profileDistances);
        right.faDistances = std::move(scratch.faDistances);
        right.combinedDistances = std::move(scratch.combinedDistances);
        right.distancesValid = 1;
        report.atlasTableComputed = true;
    }
    return report;
}

}  // namespace vardel
