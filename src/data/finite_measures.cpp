#include "data/finite_measures.h"

#include "data/fiber_set.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace vardel {
namespace {

std::string number(float v) {
    if (std::isnan(v)) return "nan";  // whatever its sign bit
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}

// The smallest and largest value of one quantity and the fibers holding them.
struct Range {
    float lo = FLT_MAX, hi = -FLT_MAX;
    size_t loFiber = 0, hiFiber = 0;
    void add(float v, size_t fiber) {
        if (v < lo) {
            lo = v;
            loFiber = fiber;
        }
        if (v > hi) {
            hi = v;
            hiFiber = fiber;
        }
    }
};

}  // namespace

std::optional<std::string> findOverflowingMeasure(const std::vector<Fiber>& fibers,
                                                  const std::function<std::string(size_t)>& fiberName) {
    const char* const axisNames[3] = {"x", "y", "z"};
    Range axes[3];
    Range length, fa, curvature;
    bool anyPoint = false;
    for (size_t i = 0; i < fibers.size(); ++i) {
        const Fiber& f = fibers[i];
        constexpr const char* kApart = "its points lie too far apart for a float";
        constexpr const char* kSum = "its values are too large to add up in a float";
        const struct {
            const char* name;
            float value;
            const char* why;
        } measures[] = {
            {"length", f.length, kApart},
            {"mean curvature", f.meanCurvature, kApart},
            {"mean FA", f.meanFA, kSum},
            {"mean frame trace", f.meanFrameTrace, kSum},
            {"mean linear anisotropy", f.meanLinear, kSum},
            {"mean planar anisotropy", f.meanPlanar, kSum},
            {"mean spherical anisotropy", f.meanSpherical, kSum},
        };
        for (const auto& m : measures)
            if (!std::isfinite(m.value))
                return fiberName(i) + ": its " + m.name + " is " + number(m.value) + ": " + m.why;
        for (const float c : f.curvatureProfile)
            if (!std::isfinite(c))
                return fiberName(i) + ": its curvature profile holds " + number(c) +
                       ": its points lie too far apart for a float";
        for (const Vec3& p : f.points) {
            axes[0].add(p.x, i);
            axes[1].add(p.y, i);
            axes[2].add(p.z, i);
            anyPoint = true;
        }
        length.add(f.length, i);
        fa.add(f.meanFA, i);
        curvature.add(f.meanCurvature, i);
    }

    if (anyPoint) {
        float extent = 0.0f;
        for (int a = 0; a < 3; ++a) {
            const Range& r = axes[a];
            const std::string between = "from " + number(r.lo) + " (" + fiberName(r.loFiber) + ") to " +
                                        number(r.hi) + " (" + fiberName(r.hiFiber) + ")";
            if (!std::isfinite(r.hi - r.lo))
                return std::string("the ") + axisNames[a] + " coordinates range " + between +
                       ", an extent too large for a float";
            if (!std::isfinite((r.hi + r.lo) * 0.5f))
                return std::string("the ") + axisNames[a] + " coordinates range " + between +
                       ", a centre too large for a float";
            extent = std::max(extent, r.hi - r.lo);
        }
        // The normalisation divides by 1.4 times the largest extent: that
        // product must be finite, and so must its reciprocal (an extent of
        // a few denormals would make the scale infinite).
        if (!std::isfinite(1.4f * extent))
            return "the points span " + number(extent) + ", too large an extent to scale into the view";
        if (extent > 0.0f && !std::isfinite(1.0f / (1.4f * extent)))
            return "the points span only " + number(extent) + ", too small an extent to scale into the view";
    }

    // The histograms span each measure from its minimum up to the larger of
    // its maximum and 0, in kHistogramBins bins of equal width; the last
    // edge, the minimum plus all bins, must be finite (the width is rounded,
    // so a spread just below the float range can still overflow there).
    const std::pair<const char*, const Range*> spreads[] = {
        {"lengths", &length}, {"mean FA values", &fa}, {"mean curvatures", &curvature}};
    for (const auto& [name, range] : spreads) {
        if (fibers.empty()) break;
        const float top = std::max(range->hi, 0.0f);
        const float bins = static_cast<float>(kHistogramBins);
        const float width = (top - range->lo) / bins;
        if (!std::isfinite(range->lo + width * bins))
            return std::string("the ") + name + " range from " + number(range->lo) + " (" +
                   fiberName(range->loFiber) + ") to " + number(top) + " (" + fiberName(range->hiFiber) +
                   "), a spread too large for a float";
    }
    return std::nullopt;
}

}  // namespace vardel
