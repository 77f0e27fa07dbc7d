#include "data/phantom.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "data/phantom_random.h"

namespace vardel {

namespace {

struct V {
    double x, y, z;
};
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V operator*(double s, V a) { return {s * a.x, s * a.y, s * a.z}; }
V cross(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double norm(V a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
V unit(V a) {
    const double n = norm(a);
    return n > 0.0 ? (1.0 / n) * a : V{1.0, 0.0, 0.0};
}

constexpr double kPi = 3.141592653589793;

enum class Shape { Straight, ArcXY, ArcYZ, Helix, ArcXZ };

struct Bundle {
    Shape shape;
    std::array<double, 3> eigenvalues;  // mean, mm^2/s
};

// Different shapes, lengths and tensor shapes, so the three measures
// separate the bundles.
const Bundle kBundles[] = {
    {Shape::Straight, {1.7e-3, 0.3e-3, 0.2e-3}},
    {Shape::ArcXY, {1.5e-3, 0.4e-3, 0.3e-3}},
    {Shape::ArcYZ, {1.2e-3, 0.55e-3, 0.45e-3}},
    {Shape::Helix, {1.6e-3, 0.35e-3, 0.25e-3}},
    {Shape::ArcXZ, {1.9e-3, 0.25e-3, 0.15e-3}},
};

// Position on a bundle's centre line at u in [0, 1], moved by (o1, o2)
// across the bundle.
V bundlePoint(Shape shape, double u, double o1, double o2) {
    switch (shape) {
        case Shape::Straight:
            return {10.0 + 80.0 * u, 20.0 + o1, 20.0 + o2};
        case Shape::ArcXY: {  // radius 30, half a circle
            const double a = kPi * u, r = 30.0 + o1;
            return {50.0 + r * std::cos(a), 50.0 + r * std::sin(a), 50.0 + o2};
        }
        case Shape::ArcYZ: {  // radius 12, half a circle
            const double a = kPi * u, r = 12.0 + o1;
            return {30.0 + o2, 70.0 + r * std::cos(a), 60.0 + r * std::sin(a)};
        }
        case Shape::Helix: {  // radius 6, two turns over 40
            const double a = 4.0 * kPi * u;
            return {75.0 + 6.0 * std::cos(a) + o1, 75.0 + 6.0 * std::sin(a) + o2, 10.0 + 40.0 * u};
        }
        case Shape::ArcXZ: {  // radius 60, a shallow bend
            const double a = -0.4 + 0.8 * u, r = 60.0 + o1;
            return {50.0 + r * std::sin(a), 40.0 + o2, r * std::cos(a) - 5.0};
        }
    }
    return {0.0, 0.0, 0.0};
}

// Bundle b of the grid: row b / 3 (in y) and column b % 3 (in z), each
// bent 6 mm in y along its length.
V gridPoint(int b, double u, double o1, double o2) {
    const int row = b / 3, column = b % 3;
    return {10.0 + 80.0 * u, 35.0 + 10.0 * row + 6.0 * std::sin(kPi * u) + o1, 20.0 + 10.0 * column + o2};
}

// The linear part R S of the move, row-major.
std::array<double, 9> moveMatrix(const PhantomOptions& o) {
    const double k = kPi / 180.0;
    const double cx = std::cos(o.rotateDegrees[0] * k), sx = std::sin(o.rotateDegrees[0] * k);
    const double cy = std::cos(o.rotateDegrees[1] * k), sy = std::sin(o.rotateDegrees[1] * k);
    const double cz = std::cos(o.rotateDegrees[2] * k), sz = std::sin(o.rotateDegrees[2] * k);
    // Rz Ry Rx, then the scales on the columns.
    const std::array<double, 9> r{cz * cy, cz * sy * sx - sz * cx, cz * sy * cx + sz * sx,
                                  sz * cy, sz * sy * sx + cz * cx, sz * sy * cx - cz * sx,
                                  -sy,     cy * sx,                cy * cx};
    std::array<double, 9> m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[static_cast<size_t>(i * 3 + j)] = r[static_cast<size_t>(i * 3 + j)] * o.scale[static_cast<size_t>(j)];
    return m;
}

V moved(const std::array<double, 9>& m, const std::array<double, 3>& shift, V p) {
    const V c{50.0, 50.0, 30.0};
    const V d = p - c;
    return V{c.x + m[0] * d.x + m[1] * d.y + m[2] * d.z + shift[0],
             c.y + m[3] * d.x + m[4] * d.y + m[5] * d.z + shift[1],
             c.z + m[6] * d.x + m[7] * d.y + m[8] * d.z + shift[2]};
}

// printf into the file (in the C locale the program runs in).
void print(AtomicFile& out, const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof line) {
        out.write(line, static_cast<size_t>(n));
        return;
    }
    std::string longer(static_cast<size_t>(n) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(longer.data(), longer.size(), format, args);
    va_end(args);
    out.write(longer.data(), static_cast<size_t>(n));
}

float asWritten(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", v);
    return std::strtof(text, nullptr);
}

}  // namespace

Outcome writePhantomFile(const std::string& path, const PhantomOptions& options) {
    if (options.fibers < 0) return Outcome::failed("the fiber count must not be negative");
    if (options.points < 2) return Outcome::failed("a fiber needs at least 2 points");
    AtomicFile out;
    if (Outcome o = out.open(path); !o.ok()) return o;

    PhantomRandom rng(options.seed);
    const int minPoints = std::max(2, options.points * 2 / 3);
    const int maxPoints = std::max(minPoints, options.points * 4 / 3);
    static_assert(sizeof kBundles / sizeof kBundles[0] == 5);
    const bool grid = options.layout == PhantomLayout::Grid;

    print(out, "%d\n", options.fibers);
    const std::array<double, 9> move = moveMatrix(options);
    const bool still = options.rotateDegrees == std::array<double, 3>{0.0, 0.0, 0.0} &&
                       options.scale == std::array<double, 3>{1.0, 1.0, 1.0} &&
                       options.shift == std::array<double, 3>{0.0, 0.0, 0.0};
    std::vector<V> centre;
    for (int i = 0; i < options.fibers; ++i) {
        const int b = phantomBundleOf(options.layout, i);
        // Grid bundles share the straight bundle's tensors.
        const Bundle& bundle = kBundles[grid ? 0 : b];
        const int m = minPoints + static_cast<int>(rng.uniform() * (maxPoints - minPoints + 1));
        const int count = std::min(m, maxPoints);
        // Offset inside a disc of radius 3 across the bundle; ends vary a little.
        const double radius = 3.0 * std::sqrt(rng.uniform());
        const double angle = rng.uniform(0.0, 2.0 * kPi);
        const double o1 = radius * std::cos(angle), o2 = radius * std::sin(angle);
        const double u0 = rng.uniform(0.0, 0.1), u1 = rng.uniform(0.9, 1.0);
        const std::array<double, 3> fiberShift{rng.normal() * 0.05e-3, rng.normal() * 0.03e-3,
                                               rng.normal() * 0.03e-3};

        centre.resize(count);
        for (int k = 0; k < count; ++k) {
            const double u = u0 + (u1 - u0) * k / (count - 1);
            centre[k] = grid ? gridPoint(b, u, o1, o2) : bundlePoint(bundle.shape, u, o1, o2);
            if (!still) centre[k] = moved(move, options.shift, centre[k]);
        }
        print(out, "%d\n", count);
        for (int k = 0; k < count; ++k) {
            const V tangent = unit(centre[std::min(k + 1, count - 1)] - centre[std::max(k - 1, 0)]);
            const V helper = std::fabs(tangent.x) < 0.9 ? V{1.0, 0.0, 0.0} : V{0.0, 1.0, 0.0};
            const V e2 = unit(cross(tangent, helper));
            const V e3 = cross(tangent, e2);
            const V p = centre[k] + V{0.005 * rng.normal(), 0.005 * rng.normal(), 0.005 * rng.normal()};

            std::array<double, 3> lambda;
            for (int a = 0; a < 3; ++a)
                lambda[a] = std::max(1e-5, bundle.eigenvalues[a] + fiberShift[a] + 0.04e-3 * rng.normal());
            std::sort(lambda.begin(), lambda.end(), [](double a, double b) { return a > b; });
            // FA of the values as they appear in the file.
            const double l1 = asWritten(lambda[0]), l2 = asWritten(lambda[1]), l3 = asWritten(lambda[2]);
            const double denom = std::sqrt(l1 * l1 + l2 * l2 + l3 * l3);
            const double fa = denom > 0.0 ? std::sqrt(0.5) *
                                                std::sqrt((l1 - l2) * (l1 - l2) + (l2 - l3) * (l2 - l3) +
                                                          (l3 - l1) * (l3 - l1)) /
                                                denom
                                          : 0.0;

            print(out, "%f %f %f\n", p.x, p.y, p.z);
            print(out, "%f %f %f\n", lambda[0], lambda[1], lambda[2]);
            print(out, "%f %f %f %f %f %f %f %f %f\n", tangent.x, tangent.y, tangent.z, e2.x,
                         e2.y, e2.z, e3.x, e3.y, e3.z);
            print(out, "%f\n", fa);
        }
    }
    return out.commit();
}

}  // namespace vardel
