/*
 * Builds a reproducible synthetic tractogram from one seeded generator. Bundle centre lines and
 * size weights are drawn first. Each streamline then either picks a bundle by weighted draw and
 * follows its centre at a fixed offset, or draws a stray curve of its own. Points go straight into
 * a preallocated positions array, k per streamline, so the offsets are multiples of k. All draws
 * come from the one generator in a fixed order, so each streamline depends on every draw made
 * before it.
 */
#include "data/whole_brain_phantom.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "data/phantom_random.h"

namespace vardel {
namespace {

struct P3 {
    double x, y, z;
};
P3 operator+(P3 a, P3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
P3 operator-(P3 a, P3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
P3 operator*(double s, P3 a) { return {s * a.x, s * a.y, s * a.z}; }
double norm(P3 a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

constexpr P3 kSemiAxes{70.0, 85.0, 60.0};

// Rejection sampling: cube points outside the unit ball are drawn again, so the result is uniform
// inside the ball of `radius`.
P3 insideBall(PhantomRandom& rng, double radius) {
    for (;;) {
        const P3 p{rng.uniform(-1.0, 1.0), rng.uniform(-1.0, 1.0), rng.uniform(-1.0, 1.0)};
        if (p.x * p.x + p.y * p.y + p.z * p.z <= 1.0) return radius * p;
    }
}

// Scaling the unit ball by the semi-axes is linear, so the point stays uniform inside the
// ellipsoid.
P3 insideBrain(PhantomRandom& rng) {
    const P3 u = insideBall(rng, 1.0);
    return {u.x * kSemiAxes.x, u.y * kSemiAxes.y, u.z * kSemiAxes.z};
}

using Bezier = std::array<P3, 4>;

P3 bezierPoint(const Bezier& c, double t) {
    const double s = 1.0 - t;
    return (s * s * s) * c[0] + (3.0 * s * s * t) * c[1] + (3.0 * s * t * t) * c[2] + (t * t * t) * c[3];
}

// Ends inside the brain between `shortest` and `longest` apart, the two
// inner control points pushed off the chord by up to `bend`.
Bezier randomCurve(PhantomRandom& rng, double shortest, double longest, double bend) {
    const P3 a = insideBrain(rng);
    P3 b = insideBrain(rng);
    // After 1000 misses the last draw is kept, so the ends may lie outside the requested distance
    // range.
    for (int tries = 0; tries < 1000; ++tries) {
        const double d = norm(b - a);
        if (d >= shortest && d <= longest) break;
        b = insideBrain(rng);
    }
    const P3 chord = b - a;
    return {a, a + (1.0 / 3.0) * chord + insideBall(rng, bend), a + (2.0 / 3.0) * chord + insideBall(rng, bend), b};
}

struct Bundle {
    Bezier centre;
    double radius;
};

}  // namespace

bool makeWholeBrainPhantom(const WholeBrainPhantomOptions& o, WholeBrainPhantom& out) {
    // The negated range test also refuses a NaN stray fraction.
    if (o.streamlines < 0 || o.points < 2 || !(o.strayFraction >= 0.0 && o.strayFraction <= 1.0) ||
        (o.bundles <= 0 && o.strayFraction < 1.0))
        return false;
    PhantomRandom rng(o.seed);
    std::vector<Bundle> bundles(static_cast<size_t>(std::max(o.bundles, 0)));
    std::vector<double> cumulative(bundles.size());
    double weights = 0.0;
    for (size_t b = 0; b < bundles.size(); ++b) {
        bundles[b] = {randomCurve(rng, 40.0, 120.0, 25.0), rng.uniform(2.0, 5.0)};
        weights += rng.uniform(0.3, 1.7);  // bundles differ in size
        cumulative[b] = weights;
    }

    WholeBrainPhantom made;
    made.bundleCount = static_cast<int>(bundles.size());
    const size_t n = static_cast<size_t>(o.streamlines), k = static_cast<size_t>(o.points);
    made.tractogram.positions.resize(n * k * 3);
    made.tractogram.offsets.resize(n + 1);
    made.bundleOf.resize(n);
    float* xyz = made.tractogram.positions.data();
    for (size_t i = 0; i < n; ++i) {
        made.tractogram.offsets[i] = i * k;
        Bezier curve;
        P3 offset{0.0, 0.0, 0.0};
        double radius = 0.0, u0 = 0.0, u1 = 1.0;
        int32_t bundle = -1;
        if (rng.uniform() >= o.strayFraction) {
            // Example: cumulative weights 0.8, 2.1 and 2.9 with pick 1.5 give upper_bound at index
            // 1, so bundle 1 is chosen, with probability 1.3 / 2.9.
            const double pick = rng.uniform(0.0, weights);
            bundle = static_cast<int32_t>(std::upper_bound(cumulative.begin(), cumulative.end(), pick) -
                                          cumulative.begin());
            // Guards a pick at or above the last cumulative weight, where upper_bound returns the
            // end.
            bundle = std::min(bundle, made.bundleCount - 1);
            curve = bundles[static_cast<size_t>(bundle)].centre;
            radius = bundles[static_cast<size_t>(bundle)].radius;
            offset = insideBall(rng, radius);
            u0 = rng.uniform(0.0, 0.08);
            u1 = rng.uniform(0.92, 1.0);
        } else {
            curve = randomCurve(rng, 20.0, 140.0, 30.0);
        }
        made.bundleOf[i] = bundle;
        const bool backwards = rng.uniform() < 0.5;
        for (size_t p = 0; p < k; ++p) {
            // s runs from 0 to 1 over the k points; k >= 2 keeps the divisor nonzero.
            const double s = static_cast<double>(p) / static_cast<double>(k - 1);
            const double t = u0 + (u1 - u0) * (backwards ? 1.0 - s : s);
            // The fan factor is 1 at the middle of the curve and rises to 1.8 at t = 0 or 1, so
            // the offset widens towards the ends.
            const double fan = 1.0 + 0.8 * std::fabs(2.0 * t - 1.0);
            const P3 q = bezierPoint(curve, t) + fan * offset;
            *xyz++ = static_cast<float>(q.x + 0.3 * rng.normal());
            *xyz++ = static_cast<float>(q.y + 0.3 * rng.normal());
            *xyz++ = static_cast<float>(q.z + 0.3 * rng.normal());
        }
    }
    made.tractogram.offsets[n] = n * k;
    out = std::move(made);
    return true;
}

}  // namespace vardel
