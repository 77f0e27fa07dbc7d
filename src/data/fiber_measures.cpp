#include "data/fiber_measures.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace vardel {

namespace {

Vec3 sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float norm(const Vec3& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

// Below this sine of the angle between the two bisectors' x-y directions the
// x-y crossing loses most of its digits to rounding.
constexpr float kMinBisectorSine = 1e-3f;

}  // namespace

float polylineLength(const std::vector<Vec3>& points) {
    float total = 0.0f;
    for (size_t k = 1; k < points.size(); ++k) total += norm(sub(points[k], points[k - 1]));
    return total;
}

float curvatureAt(const Vec3& p0, const Vec3& p1, const Vec3& p2) {
    const Vec3 a = sub(p0, p1);
    const Vec3 b = sub(p2, p1);
    const Vec3 m = cross(a, b);
    if (m.x == 0.0f && m.y == 0.0f && m.z == 0.0f) return 0.0f;

    const Vec3 u = cross(m, a);
    const Vec3 v = cross(m, b);
    const Vec3 m1{(p0.x + p1.x) * 0.5f, (p0.y + p1.y) * 0.5f, (p0.z + p1.z) * 0.5f};
    const Vec3 m2{(p1.x + p2.x) * 0.5f, (p1.y + p2.y) * 0.5f, (p1.z + p2.z) * 0.5f};
    const float dx = m2.x - m1.x;
    const float dy = m2.y - m1.y;
    const float det = u.x * v.y - u.y * v.x;
    const float uxy = std::sqrt(u.x * u.x + u.y * u.y);
    const float vxy = std::sqrt(v.x * v.x + v.y * v.y);

    float radius = 0.0f;
    bool solved = false;
    if (std::fabs(det) > kMinBisectorSine * (uxy * vxy)) {
        const float t = (dx * v.y - dy * v.x) / det;
        const Vec3 c{m1.x + t * u.x, m1.y + t * u.y, m1.z + t * u.z};
        radius = norm(sub(p0, c));
        solved = std::isfinite(radius);
    }
    if (!solved) {
        // Circumradius of the triangle: side lengths over twice its area.
        const float num = norm(a) * norm(b) * norm(sub(a, b));
        radius = num / (2.0f * norm(m));
        if (!std::isfinite(radius)) return 0.0f;  // rounding left no turn to measure
    }
    if (radius <= kMinCurvatureRadius) radius = kMinCurvatureRadius;
    return 1.0f / radius;
}

CurvatureSummary computeCurvatureProfile(const std::vector<Vec3>& points, float length) {
    CurvatureSummary out;
    out.profile.assign(kCurvatureProfileSize, 0.0f);
    const int n = static_cast<int>(points.size());
    // With fewer than two points, or all points on one spot, there is no arc
    // length to resample along.
    if (n < 2 || !(length > 0.0f)) return out;

    std::vector<float> kappa(n, 0.0f), s(n, 0.0f);
    for (int k = 1; k <= n - 2; ++k) {
        kappa[k] = curvatureAt(points[k - 1], points[k], points[k + 1]);
        s[k] = s[k - 1] + norm(sub(points[k], points[k - 1]));
    }
    for (int k = 1; k <= n - 2; ++k) s[k] = s[k] / length;
    s[n - 1] = 1.0f;
    if (n > 2) {
        kappa[0] = kappa[1];
        kappa[n - 1] = kappa[n - 2];
    }

    int lo = 0, hi = 0;
    for (int j = 0; j < kCurvatureProfileSize; ++j) {
        const float f = static_cast<float>(j) / 19.0f;
        for (int c = lo; c < n; ++c) {
            if (s[c] > f) {
                lo = c - 1;
                hi = c;
                break;
            }
        }
        const float g = std::max(f - s[lo], 0.0f);
        const float h = std::max(s[hi] - f, 0.0f);
        const float sum = g + h;
        if (sum == 0.0f) {
            out.profile[j] = kappa[lo];
            continue;
        }
        const float wlo = h / sum;
        const float whi = g / sum;
        out.profile[j] = wlo * kappa[lo] + whi * kappa[hi];
    }

    float total = 0.0f;
    for (int k = 0; k < n; ++k) total += kappa[k];
    out.mean = total / static_cast<float>(n);
    return out;
}

Histogram computeHistogram(const std::vector<float>& values, int bins, LastBinRule rule) {
    Histogram h;
    if (values.empty()) {
        // Without values the starting range (FLT_MAX, 0) would give edges
        // that overflow, and the extra length count would stand for a fiber
        // that does not exist.
        h.edges.assign(bins + 1, 0.0f);
        if (rule == LastBinRule::WidenLastEdge) h.edges[bins] += 0.0001f;
        h.heights.assign(bins, 0.0f);
        return h;
    }
    h.max = 0.0f;
    h.min = FLT_MAX;
    for (float v : values) {
        if (v > h.max) h.max = v;
        if (v < h.min) h.min = v;
    }
    const float width = (h.max - h.min) / static_cast<float>(bins);
    h.edges.resize(bins + 1);
    for (int k = 0; k <= bins; ++k) h.edges[k] = h.min + width * static_cast<float>(k);
    if (rule == LastBinRule::WidenLastEdge) h.edges[bins] += 0.0001f;

    std::vector<int> counts(bins, 0);
    for (float v : values) {
        for (int k = 0; k < bins; ++k) {
            if (h.edges[k] <= v && v < h.edges[k + 1]) ++counts[k];
        }
    }
    if (rule == LastBinRule::ExtraCount) counts[bins - 1] += 1;

    int cmax = 0, cmin = 1000000;
    for (int c : counts) {
        cmax = std::max(cmax, c);
        cmin = std::min(cmin, c);
    }
    h.heights.assign(bins, 0.0f);
    if (cmax != cmin) {
        const float span = static_cast<float>(cmax - cmin);
        for (int k = 0; k < bins; ++k) h.heights[k] = static_cast<float>(counts[k]) / span;
    }
    return h;
}

void computeSampleMeans(Fiber& fiber) {
    // A fiber that keeps no samples has the default one at every point.
    const size_t n = fiber.samples.empty() ? fiber.points.size() : fiber.samples.size();
    if (n == 0) return;
    static const FiberSample kDefault{};
    float sl = 0.0f, sp = 0.0f, ss = 0.0f, st = 0.0f, sf = 0.0f;
    for (size_t j = 0; j < n; ++j) {
        const FiberSample& sample = fiber.samples.empty() ? kDefault : fiber.samples[j];
        const auto& l = sample.eigenvalues;
        const float sigma = l[0] + l[1] + l[2];
        if (sigma != 0.0f) {
            sl += (l[0] - l[1]) / sigma;
            sp += 2.0f * (l[1] - l[2]) / sigma;
            ss += 3.0f * l[2] / sigma;
        }
        st += sample.directions[0] + sample.directions[4] + sample.directions[8];
        sf += sample.fa;
    }
    const float count = static_cast<float>(n);
    fiber.meanFrameTrace = st / count;
    fiber.meanFA = sf / count;
    fiber.meanLinear = sl / count;
    fiber.meanPlanar = sp / count;
    fiber.meanSpherical = ss / count;
}

}  // namespace vardel
