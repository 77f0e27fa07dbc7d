#include "data/tractogram_fibers.h"

#include <cctype>
#include <cmath>
#include <limits>
#include <string>

#include "data/dti_reader.h"
#include "data/fiber_measures.h"
#include "data/finite_measures.h"
#include "data/huge_pages.h"
#include "common/parallel_chunks.h"

namespace vardel {
namespace {

bool isFaName(const std::string& name) {
    std::string lower;
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "fa" || lower == "fractional_anisotropy";
}

std::string plural(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

Outcome fibersFromTractogram(Tractogram&& t, const TensorField* field, Progress& progress, TractogramFibers& out) {
    if (t.streamlineCount() > static_cast<size_t>(std::numeric_limits<int>::max()))
        return Outcome::failed("The tractogram holds more streamlines than a fiber set can");
    // Vertex indices are ints, as the GL draws take them.
    if (t.pointCount() > static_cast<size_t>(std::numeric_limits<int>::max()))
        return Outcome::failed("The tractogram holds " + std::to_string(t.pointCount()) +
                               " points; a fiber set holds at most " +
                               std::to_string(std::numeric_limits<int>::max()));
    const NamedArray* faArray = nullptr;
    if (!field)
        for (const NamedArray& a : t.pointData)
            if (a.components == 1 && isFaName(a.name)) faArray = &a;

    TractogramFibers built;
    std::vector<size_t> kept;
    kept.reserve(t.streamlineCount());
    for (size_t s = 0; s < t.streamlineCount(); ++s) {
        if (t.pointsOf(s) > 0)
            kept.push_back(s);
        else
            ++built.emptyStreamlines;
    }
    built.fibers.resize(kept.size());
    // Each fiber is built on its own (points, samples, curvature, means):
    // on every core, with the counts kept per thread and added after.
    struct Counts {
        size_t points = 0, outside = 0, faNotFinite = 0;
    };
    const int workers = chunkWorkers();
    std::vector<Counts> counts(static_cast<size_t>(workers));
    const bool finished = parallelChunks(kept.size(), 4096, workers, progress, [&](size_t begin, size_t end, int worker) {
        Counts& c = counts[static_cast<size_t>(worker)];
        for (size_t k = begin; k < end; ++k) {
            const size_t s = kept[k];
            const size_t first = static_cast<size_t>(t.offsets[s]);
            const size_t count = t.pointsOf(s);
            std::vector<Vec3> points(count);
            const float* xyz = &t.positions[3 * first];
            for (size_t j = 0; j < count; ++j) points[j] = {xyz[3 * j], xyz[3 * j + 1], xyz[3 * j + 2]};
            // Only tensors or a per-point FA make samples worth keeping.
            std::vector<FiberSample> samples;
            if (field || faArray) samples.resize(count);
            for (size_t j = 0; j < count && (field || faArray); ++j) {
                if (field) {
                    if (auto sample = sampleTensorField(*field, points[j]))
                        samples[j] = *sample;
                    else
                        ++c.outside;
                } else {
                    const float fa = faArray->value(first + j, 0);
                    if (std::isfinite(fa))
                        samples[j].fa = fa;
                    else
                        ++c.faNotFinite;
                }
            }
            c.points += count;
            Fiber& fiber = built.fibers[k];
            fiber.setPointsAndSamples(std::move(points), std::move(samples));
            fiber.computeCurvature();
            computeSampleMeans(fiber);
        }
    });
    if (!finished) return Outcome::cancelled();
    for (const Counts& c : counts) {
        built.pointCount += c.points;
        built.pointsOutside += c.outside;
        built.faNotFinite += c.faNotFinite;
    }
    // Finite coordinates can still overflow a length, extent or mean.
    const std::optional<std::string> overflow = findOverflowingMeasure(
        built.fibers, [&](size_t k) { return "streamline " + std::to_string(kept[k] + 1); });
    if (overflow) return Outcome::failed("The streamlines cannot be shown: " + *overflow);
    progress.update(1.0);
    // The fibers' points, in fiber order: streamlines without points add none.
    built.positions = std::move(t.positions);
    t.positions = {};
    built.source = built.emptyStreamlines == 0 ? std::move(t) : selectStreamlines(t, kept);
    built.source.warnings.clear();
    out = std::move(built);
    return Outcome::done();
}

void installTractogramFibers(FiberSet& set, TractogramFibers&& built,
                             const std::function<void(FiberSet&)>& initIllumination) {
    // The after-load sequence runs on a set of its own, which carries the
    // old set's illumination state (its textures are replaced, not added);
    // the old set is replaced only once everything is built, so running out
    // of memory on the way leaves it as it was.
    FiberSet loaded;
    loaded.fibers = std::move(built.fibers);
    loaded.tractogramSource = std::move(built.source);
    // The points are already written in fiber order: rebuildVertexArrays
    // refills this block in place instead of touching a fresh one.
    loaded.vertexArray = std::move(built.positions);
    loaded.illumination = std::move(set.illumination);
    try {
        runAfterLoadSequence(loaded, initIllumination);
    } catch (...) {
        set.illumination = std::move(loaded.illumination);
        throw;
    }
    set = std::move(loaded);
}

Tractogram tractogramFromFibers(const FiberSet& set, const std::vector<int>& chosen) {
    const std::optional<Tractogram>& source = set.tractogramSource;
    bool matches = source && set.abstractShown == 0 && source->streamlineCount() == set.fibers.size();
    for (size_t i = 0; matches && i < set.fibers.size(); ++i)
        matches = source->pointsOf(i) == set.fibers[i].points.size();

    Tractogram out;
    size_t total = 0;
    for (int i : chosen) total += set.fibers[static_cast<size_t>(i)].points.size();
    if (matches) {
        std::vector<size_t> rows(chosen.begin(), chosen.end());
        out = selectStreamlines(*source, rows);
        out.warnings.clear();
    } else {
        out.offsets.reserve(chosen.size() + 1);
        out.offsets.push_back(0);
        for (int i : chosen) out.offsets.push_back(out.offsets.back() + set.fibers[static_cast<size_t>(i)].points.size());
    }
    reserveWithHugePages(out.positions, 3 * total);
    for (int i : chosen)
        for (const Vec3& p : set.fibers[static_cast<size_t>(i)].points) {
            out.positions.push_back(p.x);
            out.positions.push_back(p.y);
            out.positions.push_back(p.z);
        }
    return out;
}

std::vector<std::string> tractogramFiberWarnings(const TractogramFibers& built, bool withTensors) {
    std::vector<std::string> out;
    if (built.emptyStreamlines > 0)
        out.push_back(plural(built.emptyStreamlines, "streamline has", "streamlines have") +
                      " no points and no fiber was made of " + (built.emptyStreamlines == 1 ? "it." : "them."));
    if (built.faNotFinite > 0)
        out.push_back(plural(built.faNotFinite, "point has", "points have") +
                      " an FA that is not a finite number; 0 is taken.");
    if (withTensors && built.pointsOutside > 0)
        out.push_back(std::to_string(built.pointsOutside) + " of " + std::to_string(built.pointCount) +
                      " points lie outside the tensor image or where it holds no usable tensor; they have the "
                      "default sample (FA 0).");
    return out;
}

}  // namespace vardel
