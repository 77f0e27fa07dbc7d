#include "analysis/tract_profile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdint>
#include <map>
#include <optional>
#include <set>

#include "selection/class_names.h"

namespace vardel {
namespace {

// Members between progress reports.
constexpr size_t kProgressStride = 256;

// DIPY's np.allclose(c, 0): every covariance entry within 1e-8 (mm^2) of 0.
constexpr double kCoincident = 1e-8;

// A member oriented like the group's first one: its points, reversed when
// it runsAgainst the first, with its per-point FA when the profile samples
// the fibers' own, and its nodes.
struct OrientedMember {
    std::vector<Vec3> points;
    std::vector<float> fa;
    std::vector<LineNode> nodes;
};

void orientMember(const Fiber& fiber, bool reverse, bool withFa, int nodes, OrientedMember& out) {
    out.points = fiber.points;
    out.fa.clear();
    if (withFa)
        for (size_t j = 0; j < fiber.points.size(); ++j) out.fa.push_back(fiber.sample(j).fa);
    if (reverse) {
        std::reverse(out.points.begin(), out.points.end());
        std::reverse(out.fa.begin(), out.fa.end());
    }
    out.nodes = resampleLine(out.points, nodes);
}

// The members' positions at one node, summed relative to the first
// member's position there, so that the covariance keeps its precision far
// from the origin, and so that positions that all coincide give a
// covariance of exactly 0.
struct NodeMoments {
    double shift[3] = {0, 0, 0};
    int count = 0;
    double sum[3] = {0, 0, 0};
    double cross[6] = {0, 0, 0, 0, 0, 0};  // xx xy xz yy yz zz

    void add(const Vec3& p) {
        const double v[3] = {p.x, p.y, p.z};
        if (count == 0)
            for (int a = 0; a < 3; ++a) shift[a] = v[a];
        double x[3];
        for (int a = 0; a < 3; ++a) x[a] = v[a] - shift[a];
        ++count;
        for (int a = 0; a < 3; ++a) sum[a] += x[a];
        cross[0] += x[0] * x[0];
        cross[1] += x[0] * x[1];
        cross[2] += x[0] * x[2];
        cross[3] += x[1] * x[1];
        cross[4] += x[1] * x[2];
        cross[5] += x[2] * x[2];
    }
};

// How the members' values combine at one node.
struct NodeWeighting {
    bool equal = true;
    double shift[3] = {0, 0, 0};
    double mean[3] = {0, 0, 0};  // relative to shift
    double inverse[9] = {};      // row-major

    // The squared distance DIPY takes: (d^T VI) d with VI the inverse of
    // the covariance's upper triangle (not of the symmetric covariance:
    // DIPY reorganises it so before inverting, and profiles agree with
    // DIPY's and pyAFQ's only if the same matrix is used).
    double squaredDistance(const Vec3& p) const {
        const double d[3] = {(static_cast<double>(p.x) - shift[0]) - mean[0],
                             (static_cast<double>(p.y) - shift[1]) - mean[1],
                             (static_cast<double>(p.z) - shift[2]) - mean[2]};
        double r[3];
        for (int c = 0; c < 3; ++c) r[c] = d[0] * inverse[c] + d[1] * inverse[3 + c] + d[2] * inverse[6 + c];
        return r[0] * d[0] + r[1] * d[1] + r[2] * d[2];
    }
};

NodeWeighting weightingFrom(const NodeMoments& m) {
    NodeWeighting w;
    // Two members or fewer give no covariance to weigh by; DIPY's weights
    // for two members are equal up to rounding.
    if (m.count < 3) return w;
    const double n = m.count;
    double mu[3];
    for (int a = 0; a < 3; ++a) mu[a] = m.sum[a] / n;
    // Population covariance (ddof 0), as DIPY's np.cov(..., ddof=0).
    const double a = m.cross[0] / n - mu[0] * mu[0];
    const double b = m.cross[1] / n - mu[0] * mu[1];
    const double c = m.cross[2] / n - mu[0] * mu[2];
    const double d = m.cross[3] / n - mu[1] * mu[1];
    const double e = m.cross[4] / n - mu[1] * mu[2];
    const double f = m.cross[5] / n - mu[2] * mu[2];
    const double upper[6] = {a, b, c, d, e, f};
    if (std::all_of(std::begin(upper), std::end(upper), [](double v) { return std::fabs(v) <= kCoincident; }))
        return w;
    // The upper triangle is singular exactly when a variance is 0 (DIPY
    // stops with an error there); such a node takes the plain mean.
    if (a == 0.0 || d == 0.0 || f == 0.0) return w;
    const double vi[9] = {1.0 / a, -b / (a * d), (b * e - c * d) / (a * d * f),
                          0.0,     1.0 / d,      -e / (d * f),
                          0.0,     0.0,          1.0 / f};
    for (double v : vi)
        if (!std::isfinite(v)) return w;
    w.equal = false;
    for (int k = 0; k < 3; ++k) {
        w.shift[k] = m.shift[k];
        w.mean[k] = mu[k];
    }
    std::copy(std::begin(vi), std::end(vi), w.inverse);
    return w;
}

// A weighted mean and spread, updated value by value (West's weighted form
// of Welford's method, stable where the spread is small against the mean).
struct WeightedValues {
    double weight = 0.0, mean = 0.0, spread = 0.0;  // spread: sum of w (v - mean)^2

    void add(double v, double w) {
        if (!(w > 0.0)) return;
        weight += w;
        const double delta = v - mean;
        mean += (w / weight) * delta;
        spread += w * delta * (v - mean);
    }
};

// The three ways a node's values may combine, gathered together since which
// one holds is known only once every member's distance is.
struct NodeValues {
    WeightedValues byDistance;  // weights 1 / distance
    WeightedValues atCentre;    // members on the mean itself, equally
    WeightedValues equal;       // every member, equally
    bool distanceFailed = false;
};

Outcome refuseMissingFa(const FiberSet& set, const std::vector<ProfileGroup>& groups) {
    if (set.abstractShown)
        return Outcome::failed(
            "The abstract lines keep no FA of their own: return to the original lines, or profile the values of a "
            "scalar image instead.");
    for (const ProfileGroup& g : groups)
        for (int i : g.members)
            if (set.fibers[static_cast<size_t>(i)].samples.empty())
                return Outcome::failed("Fiber " + std::to_string(i + 1) +
                                       " keeps no FA of its own (fibers read without a tensor image keep none): "
                                       "profile the values of a scalar image instead.");
    return Outcome::done();
}

}  // namespace

std::vector<LineNode> resampleLine(const std::vector<Vec3>& points, int nodes) {
    if (points.empty() || nodes < 2) return {};
    const size_t n = points.size();
    const size_t count = static_cast<size_t>(nodes);
    std::vector<LineNode> out(count);
    out[count - 1] = {n - 1, 0.0};
    // Arc length at each point, summed as DIPY sums it: float differences,
    // squared and added in double.
    std::vector<double> arc(n, 0.0);
    for (size_t i = 1; i < n; ++i) {
        const double dx = points[i].x - points[i - 1].x;
        const double dy = points[i].y - points[i - 1].y;
        const double dz = points[i].z - points[i - 1].z;
        arc[i] = arc[i - 1] + std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    const double total = arc[n - 1];
    if (!(total > 0.0)) {
        out[count - 1] = {0, 0.0};
        return out;
    }
    // The walk of set_number_of_points: the target advances by whole steps
    // (rounding included), a target on a point takes the point, one between
    // two points their interpolation. The last node is the last point.
    const double step = total / static_cast<double>(count - 1);
    double next = 0.0;
    size_t i = 0, j = 0;
    while (next < total && i < count - 1) {
        if (next == arc[j]) {
            out[i++] = {j++, 0.0};
            next += step;
        } else if (next < arc[j]) {
            out[i++] = {j - 1, 1.0 - ((arc[j] - next) / (arc[j] - arc[j - 1]))};
            next += step;
        } else {
            ++j;
        }
    }
    return out;
}

Vec3 nodePosition(const std::vector<Vec3>& points, const LineNode& node) {
    const Vec3& a = points[node.lower];
    if (node.ratio == 0.0) return a;
    const Vec3& b = points[node.lower + 1];
    // The difference in float, the step in double, rounded back to float.
    const auto along = [&](float from, float to) {
        const float delta = to - from;
        return static_cast<float>(static_cast<double>(from) + node.ratio * static_cast<double>(delta));
    };
    return {along(a.x, b.x), along(a.y, b.y), along(a.z, b.z)};
}

double nodeValue(const std::vector<float>& values, const LineNode& node) {
    const double from = values[node.lower];
    if (node.ratio == 0.0) return from;
    const float delta = values[node.lower + 1] - values[node.lower];
    return from + node.ratio * static_cast<double>(delta);
}

bool runsAgainst(const std::vector<Vec3>& member, const std::vector<Vec3>& reference) {
    if (member.empty() || reference.empty()) return false;
    const auto squared = [](const Vec3& p, const Vec3& q) {
        const double dx = static_cast<double>(p.x) - q.x, dy = static_cast<double>(p.y) - q.y,
                     dz = static_cast<double>(p.z) - q.z;
        return dx * dx + dy * dy + dz * dz;
    };
    return squared(member.front(), reference.back()) < squared(member.front(), reference.front());
}

std::vector<ProfileGroup> classGroups(const FiberSet& set) {
    std::map<int, std::vector<int>> byClass;
    for (size_t i = 0; i < set.fibers.size() && i < set.labels.size(); ++i)
        if (set.labels[i] >= 0) byClass[set.labels[i]].push_back(static_cast<int>(i));
    std::vector<ProfileGroup> groups;
    if (byClass.empty()) {
        if (set.fibers.empty()) return groups;
        ProfileGroup all;
        for (size_t i = 0; i < set.fibers.size(); ++i) all.members.push_back(static_cast<int>(i));
        groups.push_back(std::move(all));
        return groups;
    }
    for (auto& [id, members] : byClass) groups.push_back({id, std::move(members)});
    return groups;
}

std::vector<ProfileGroup> selectedClassGroups(const FiberSet& set) {
    std::set<int> chosen;
    for (size_t i = 0; i < set.fibers.size() && i < set.labels.size() && i < set.selected.size(); ++i)
        if (set.selected[i] && set.labels[i] >= 0) chosen.insert(set.labels[i]);
    std::vector<ProfileGroup> groups = classGroups(set);
    if (chosen.empty()) return groups;
    std::erase_if(groups, [&](const ProfileGroup& g) { return chosen.count(g.classId) == 0; });
    return groups;
}

Outcome computeTractProfiles(const FiberSet& set, const std::vector<ProfileGroup>& groups, const ProfileScalar& scalar,
                             int nodes, Progress& progress, TractProfiles& out) {
    if (nodes < 2 || nodes > kMaxProfileNodes)
        return Outcome::failed("A profile has 2 to " + std::to_string(kMaxProfileNodes) + " nodes, not " +
                               std::to_string(nodes) + ".");
    for (const ProfileGroup& g : groups)
        for (int i : g.members)
            if (i < 0 || static_cast<size_t>(i) >= set.fibers.size())
                return Outcome::failed("A profile names fiber " + std::to_string(i + 1) + ", which the set lacks.");
    const bool withFa = scalar.image == nullptr;
    if (withFa)
        if (Outcome o = refuseMissingFa(set, groups); !o.ok()) return o;

    size_t totalMembers = 0;
    for (const ProfileGroup& g : groups) totalMembers += g.members.size();
    size_t done = 0;
    const auto step = [&]() {
        ++done;
        return done % kProgressStride != 0 || progress.update(static_cast<double>(done) / (2.0 * totalMembers));
    };

    const size_t count = static_cast<size_t>(nodes);
    TractProfiles result;
    result.scalar = scalar.name;
    result.nodes = nodes;
    OrientedMember member;
    for (const ProfileGroup& g : groups) {
        if (g.members.empty()) continue;
        const std::vector<Vec3>& reference = set.fibers[static_cast<size_t>(g.members.front())].points;
        std::vector<uint8_t> reversed(g.members.size(), 0);
        for (size_t m = 1; m < g.members.size(); ++m)
            reversed[m] = runsAgainst(set.fibers[static_cast<size_t>(g.members[m])].points, reference) ? 1 : 0;

        // First pass: where the members lie at each node.
        std::vector<NodeMoments> moments(count);
        for (size_t m = 0; m < g.members.size(); ++m) {
            orientMember(set.fibers[static_cast<size_t>(g.members[m])], reversed[m] != 0, false, nodes, member);
            for (size_t k = 0; k < member.nodes.size(); ++k) moments[k].add(nodePosition(member.points, member.nodes[k]));
            if (!step()) return Outcome::cancelled();
        }
        std::vector<NodeWeighting> weighting(count);
        for (size_t k = 0; k < count; ++k) weighting[k] = weightingFrom(moments[k]);

        // Second pass: the values, each member weighted by its distance.
        std::vector<NodeValues> values(count);
        for (size_t m = 0; m < g.members.size(); ++m) {
            orientMember(set.fibers[static_cast<size_t>(g.members[m])], reversed[m] != 0, withFa, nodes, member);
            for (size_t k = 0; k < member.nodes.size(); ++k) {
                const Vec3 p = nodePosition(member.points, member.nodes[k]);
                double weight = 1.0;
                bool atCentre = false;
                if (!weighting[k].equal) {
                    const double q = weighting[k].squaredDistance(p);
                    if (!(q >= 0.0) || !std::isfinite(q)) values[k].distanceFailed = true;
                    else if (q == 0.0) atCentre = true;
                    else weight = 1.0 / std::sqrt(q);
                }
                std::optional<double> v;
                if (withFa) v = nodeValue(member.fa, member.nodes[k]);
                else v = sampleScalarField(*scalar.image, p);
                if (!v || !std::isfinite(*v)) {
                    ++result.missingValues;
                    continue;
                }
                values[k].equal.add(*v, 1.0);
                if (atCentre) values[k].atCentre.add(*v, 1.0);
                else values[k].byDistance.add(*v, weight);
            }
            if (!step()) return Outcome::cancelled();
        }

        TractProfile profile;
        profile.classId = g.classId;
        profile.name = g.classId >= 0 ? className(set, g.classId) : std::string("All fibers");
        profile.fibers = static_cast<int>(g.members.size());
        profile.mean.assign(count, std::numeric_limits<float>::quiet_NaN());
        profile.sd.assign(count, std::numeric_limits<float>::quiet_NaN());
        for (size_t k = 0; k < count; ++k) {
            const NodeValues& v = values[k];
            const WeightedValues& chosen = weighting[k].equal || v.distanceFailed ? v.equal
                                           : v.atCentre.weight > 0.0            ? v.atCentre
                                                                                : v.byDistance;
            if (!(chosen.weight > 0.0)) continue;
            profile.mean[k] = static_cast<float>(chosen.mean);
            profile.sd[k] = static_cast<float>(std::sqrt(std::max(chosen.spread / chosen.weight, 0.0)));
        }
        result.profiles.push_back(std::move(profile));
    }
    out = std::move(result);
    return Outcome::done();
}

}  // namespace vardel
