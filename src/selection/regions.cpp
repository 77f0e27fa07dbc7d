#include "selection/regions.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "data/fiber_set.h"
#include "selection/selection.h"
#include "selection/selection_boxes.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

// A region in the form its point test needs, computed once per selection.
struct PreparedRegion {
    RegionKind kind = RegionKind::Box;
    float lo[3]{}, hi[3]{};  // box and cube
    double centre[3]{};      // sphere
    double radius2 = 0.0;
    double toVoxel[12]{};  // mask: the first three rows of worldToVoxel
    int size[3]{};
    double firstInside[3]{}, pastInside[3]{};  // mask: the voxel indices holding its inside, [first, past)
    const uint8_t* inside = nullptr;
    const SelectionRegion* source = nullptr;
};

PreparedRegion prepare(const SelectionRegion& r) {
    PreparedRegion p;
    p.kind = r.kind;
    p.source = &r;
    switch (r.kind) {
    case RegionKind::Box:
        p.lo[0] = r.low.x, p.lo[1] = r.low.y, p.lo[2] = r.low.z;
        p.hi[0] = r.high.x, p.hi[1] = r.high.y, p.hi[2] = r.high.z;
        break;
    case RegionKind::Cube: {
        const float c[3] = {r.centre.x, r.centre.y, r.centre.z};
        for (int a = 0; a < 3; ++a) {
            p.lo[a] = c[a] - r.halfSize;
            p.hi[a] = c[a] + r.halfSize;
        }
        break;
    }
    case RegionKind::Sphere:
        p.centre[0] = r.centre.x, p.centre[1] = r.centre.y, p.centre[2] = r.centre.z;
        p.radius2 = static_cast<double>(r.radius) * static_cast<double>(r.radius);
        break;
    case RegionKind::Mask:
        if (r.mask && r.mask->insideCount > 0) {
            std::copy(r.mask->worldToVoxel.begin(), r.mask->worldToVoxel.begin() + 12, p.toVoxel);
            for (int a = 0; a < 3; ++a) {
                p.size[a] = r.mask->size[static_cast<size_t>(a)];
                p.firstInside[a] = static_cast<double>(r.mask->insideFirst[static_cast<size_t>(a)]);
                p.pastInside[a] = static_cast<double>(r.mask->insideLast[static_cast<size_t>(a)]) + 1.0;
            }
            p.inside = r.mask->inside.data();
        }
        break;
    }
    return p;
}

// The nearest voxel of a continuous index on one axis, floor(v + 0.5), when
// it lies in first .. past - 1 (a range within 0 .. n - 1 holding every
// voxel inside: a voxel beyond it is outside the mask anyway). Comparing
// v + 0.5 itself (not v with past - 0.5) keeps the rounding of that sum from
// ever giving the index past.
inline bool nearestVoxel(double v, double first, double past, int& index) {
    const double t = v + 0.5;
    if (!(t >= first && t < past)) return false;  // also NaN
    index = static_cast<int>(t);
    return true;
}

inline bool contains(const PreparedRegion& r, float x, float y, float z) {
    switch (r.kind) {
    case RegionKind::Box:
    case RegionKind::Cube:
        return r.lo[0] <= x && x <= r.hi[0] && r.lo[1] <= y && y <= r.hi[1] && r.lo[2] <= z && z <= r.hi[2];
    case RegionKind::Sphere: {
        const double dx = static_cast<double>(x) - r.centre[0];
        const double dy = static_cast<double>(y) - r.centre[1];
        const double dz = static_cast<double>(z) - r.centre[2];
        return dx * dx + dy * dy + dz * dz <= r.radius2;
    }
    case RegionKind::Mask: {
        if (!r.inside) return false;
        const double px = x, py = y, pz = z;
        const double* m = r.toVoxel;
        const double *first = r.firstInside, *past = r.pastInside;
        // The same expression, in the same order, as apply() in affine.cpp.
        int i, j, k;
        if (!nearestVoxel(m[0] * px + m[1] * py + m[2] * pz + m[3], first[0], past[0], i)) return false;
        if (!nearestVoxel(m[4] * px + m[5] * py + m[6] * pz + m[7], first[1], past[1], j)) return false;
        if (!nearestVoxel(m[8] * px + m[9] * py + m[10] * pz + m[11], first[2], past[2], k)) return false;
        const size_t index = static_cast<size_t>(i) +
                             static_cast<size_t>(r.size[0]) * (static_cast<size_t>(j) +
                                                               static_cast<size_t>(r.size[1]) * static_cast<size_t>(k));
        return r.inside[index] != 0;
    }
    }
    return false;
}

std::array<float, 3> lowOf(const PreparedRegion& r) { return {r.lo[0], r.lo[1], r.lo[2]}; }
std::array<float, 3> highOf(const PreparedRegion& r) { return {r.hi[0], r.hi[1], r.hi[2]}; }

// The regions sorted by how a fiber is tested against them: the end points
// first (two lookups can reject a fiber at once), then every point against
// the include and exclude regions, cubes last as they need the segments.
struct SelectionPlan {
    std::vector<PreparedRegion> ends, includes, excludes, includeCubes, excludeCubes;

    explicit SelectionPlan(const std::vector<SelectionRegion>& regions) {
        for (const SelectionRegion& r : regions) {
            const PreparedRegion p = prepare(r);
            const bool cube = r.kind == RegionKind::Cube;
            switch (r.role) {
            case RegionRole::Ends: ends.push_back(p); break;
            case RegionRole::Include: (cube ? includeCubes : includes).push_back(p); break;
            case RegionRole::Exclude: (cube ? excludeCubes : excludes).push_back(p); break;
            }
        }
    }
};

// Whether one fiber, its points at xyz (count of them), is selected.
// `points` are the same points as the fiber's own list, for the cubes.
bool fiberSelected(const SelectionPlan& plan, const float* xyz, size_t count, const std::vector<Vec3>& points,
                   std::vector<uint8_t>& met) {
    if (count == 0) return plan.includes.empty() && plan.includeCubes.empty() && plan.ends.empty();
    const float* last = xyz + 3 * (count - 1);
    for (const PreparedRegion& r : plan.ends)
        if (!contains(r, xyz[0], xyz[1], xyz[2]) && !contains(r, last[0], last[1], last[2])) return false;
    std::fill(met.begin(), met.end(), 0);
    size_t unmet = plan.includes.size();
    for (size_t k = 0; k < count; ++k) {
        const float x = xyz[3 * k], y = xyz[3 * k + 1], z = xyz[3 * k + 2];
        for (const PreparedRegion& r : plan.excludes)
            if (contains(r, x, y, z)) return false;
        for (size_t j = 0; unmet > 0 && j < plan.includes.size(); ++j) {
            if (met[j] || !contains(plan.includes[j], x, y, z)) continue;
            met[j] = 1;
            --unmet;
        }
        if (unmet == 0 && plan.excludes.empty()) break;
    }
    if (unmet > 0) return false;
    for (const PreparedRegion& r : plan.excludeCubes)
        if (fiberMeetsBoxBounds(points, lowOf(r), highOf(r))) return false;
    for (const PreparedRegion& r : plan.includeCubes)
        if (!fiberMeetsBoxBounds(points, lowOf(r), highOf(r))) return false;
    return true;
}

// The set's flat arrays when they hold its fibers' points, else a copy
// made from the fibers (a set whose vertex arrays were never built).
struct FlatPoints {
    const float* xyz = nullptr;
    const int32_t* first = nullptr;
    const int32_t* count = nullptr;
    std::vector<float> ownXyz;
    std::vector<int32_t> ownFirst, ownCount;
};

bool flatArraysInStep(const FiberSet& set) {
    const size_t n = set.fibers.size();
    if (set.firstVertex.size() != n || set.vertexCounts.size() != n) return false;
    size_t total = 0;
    for (size_t i = 0; i < n; ++i) {
        if (static_cast<size_t>(set.vertexCounts[i]) != set.fibers[i].points.size() ||
            static_cast<size_t>(set.firstVertex[i]) != total)
            return false;
        total += static_cast<size_t>(set.vertexCounts[i]);
    }
    return set.vertexArray.size() == 3 * total;
}

void flatPointsOf(const FiberSet& set, FlatPoints& flat) {
    if (flatArraysInStep(set)) {
        flat.xyz = set.vertexArray.data();
        flat.first = set.firstVertex.data();
        flat.count = set.vertexCounts.data();
        return;
    }
    int32_t total = 0;
    for (const Fiber& f : set.fibers) {
        flat.ownFirst.push_back(total);
        flat.ownCount.push_back(static_cast<int32_t>(f.points.size()));
        total += static_cast<int32_t>(f.points.size());
        for (const Vec3& p : f.points) flat.ownXyz.insert(flat.ownXyz.end(), {p.x, p.y, p.z});
    }
    flat.xyz = flat.ownXyz.data();
    flat.first = flat.ownFirst.data();
    flat.count = flat.ownCount.data();
}

// Below this many points one thread is quicker than starting others.
constexpr size_t kPointsPerThread = size_t{1} << 20;

}  // namespace

std::optional<RegionMask> makeRegionMask(const std::array<int, 3>& size, const std::vector<float>& values,
                                         const Affine& voxelToWorld) {
    for (int n : size)
        if (n <= 0) return std::nullopt;
    const size_t nx = static_cast<size_t>(size[0]), ny = static_cast<size_t>(size[1]),
                 nz = static_cast<size_t>(size[2]);
    if (values.size() != nx * ny * nz) return std::nullopt;
    const std::optional<Affine> inverse = invert(voxelToWorld);
    if (!inverse) return std::nullopt;
    RegionMask mask;
    mask.size = size;
    mask.voxelToWorld = voxelToWorld;
    mask.worldToVoxel = *inverse;
    mask.inside.resize(values.size());
    size_t lowIndex[3] = {nx, ny, nz}, highIndex[3] = {0, 0, 0};
    for (size_t k = 0; k < values.size(); ++k) {
        // NaN compares unequal to 0 but marks no voxel of a mask.
        const bool in = values[k] != 0.0f && !std::isnan(values[k]);
        mask.inside[k] = in ? 1 : 0;
        if (!in) continue;
        ++mask.insideCount;
        const size_t index[3] = {k % nx, (k / nx) % ny, k / (nx * ny)};
        for (int a = 0; a < 3; ++a) {
            lowIndex[a] = std::min(lowIndex[a], index[a]);
            highIndex[a] = std::max(highIndex[a], index[a]);
        }
    }
    if (mask.insideCount > 0)
        for (size_t a = 0; a < 3; ++a) {
            mask.insideFirst[a] = static_cast<int>(lowIndex[a]);
            mask.insideLast[a] = static_cast<int>(highIndex[a]);
        }
    // The outline: voxels inside with a face neighbour outside (or beyond
    // the image's edge).
    const auto at = [&](size_t x, size_t y, size_t z) { return mask.inside[x + nx * (y + ny * z)] != 0; };
    std::vector<size_t> edge;
    for (size_t z = 0; z < nz; ++z)
        for (size_t y = 0; y < ny; ++y)
            for (size_t x = 0; x < nx; ++x) {
                if (!at(x, y, z)) continue;
                const bool border = x == 0 || y == 0 || z == 0 || x + 1 == nx || y + 1 == ny || z + 1 == nz ||
                                    !at(x - 1, y, z) || !at(x + 1, y, z) || !at(x, y - 1, z) ||
                                    !at(x, y + 1, z) || !at(x, y, z - 1) || !at(x, y, z + 1);
                if (border) edge.push_back(x + nx * (y + ny * z));
            }
    const size_t step = std::max<size_t>(1, (edge.size() + kMaxOutlinePoints - 1) / kMaxOutlinePoints);
    for (size_t e = 0; e < edge.size(); e += step) {
        const size_t v = edge[e];
        const auto w = apply(voxelToWorld, static_cast<double>(v % nx), static_cast<double>((v / nx) % ny),
                             static_cast<double>(v / (nx * ny)));
        mask.outline.push_back({static_cast<float>(w[0]), static_cast<float>(w[1]), static_cast<float>(w[2])});
    }
    return mask;
}

bool sameRegion(const SelectionRegion& a, const SelectionRegion& b) {
    const auto same = [](const Vec3& p, const Vec3& q) { return p.x == q.x && p.y == q.y && p.z == q.z; };
    return a.kind == b.kind && a.role == b.role && same(a.low, b.low) && same(a.high, b.high) &&
           same(a.centre, b.centre) && a.radius == b.radius && a.halfSize == b.halfSize &&
           a.maskPath == b.maskPath && a.mask == b.mask && a.shown == b.shown;
}

bool sameRegions(const std::vector<SelectionRegion>& a, const std::vector<SelectionRegion>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameRegion);
}

const char* roleName(RegionRole role) {
    switch (role) {
    case RegionRole::Include: return "include";
    case RegionRole::Exclude: return "exclude";
    case RegionRole::Ends: return "ends";
    }
    return "";
}

const char* kindName(RegionKind kind) {
    switch (kind) {
    case RegionKind::Box: return "box";
    case RegionKind::Sphere: return "sphere";
    case RegionKind::Mask: return "mask";
    case RegionKind::Cube: return "cube";
    }
    return "";
}

std::string describeRegion(const SelectionRegion& region) {
    std::string text = roleName(region.role);
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
    text.append(" ").append(kindName(region.kind));
    if (region.kind == RegionKind::Mask) {
        const size_t slash = region.maskPath.find_last_of('/');
        text.append(" ").append(slash == std::string::npos ? region.maskPath : region.maskPath.substr(slash + 1));
    }
    return text;
}

bool pointInRegion(const SelectionRegion& region, const Vec3& p) { return contains(prepare(region), p.x, p.y, p.z); }

bool fiberMeetsRegion(const SelectionRegion& region, const std::vector<Vec3>& points) {
    const PreparedRegion r = prepare(region);
    if (region.kind == RegionKind::Cube) return fiberMeetsBoxBounds(points, lowOf(r), highOf(r));
    return std::any_of(points.begin(), points.end(), [&](const Vec3& p) { return contains(r, p.x, p.y, p.z); });
}

std::vector<uint8_t> regionSelection(const FiberSet& set, const std::vector<SelectionRegion>& regions, int threads) {
    const size_t n = set.fibers.size();
    std::vector<uint8_t> selected(n, 0);
    if (regions.empty() || n == 0) return selected;
    const SelectionPlan plan(regions);
    FlatPoints flat;
    flatPointsOf(set, flat);

    const auto run = [&](size_t begin, size_t end) {
        std::vector<uint8_t> met(plan.includes.size(), 0);
        for (size_t i = begin; i < end; ++i) {
            const float* xyz = flat.xyz + 3 * static_cast<size_t>(flat.first[i]);
            selected[i] = fiberSelected(plan, xyz, static_cast<size_t>(flat.count[i]), set.fibers[i].points, met) ? 1 : 0;
        }
    };
    const size_t points = n == 0 ? 0 : static_cast<size_t>(flat.first[n - 1]) + static_cast<size_t>(flat.count[n - 1]);
    size_t workers = threads > 0 ? static_cast<size_t>(threads) : std::max(1u, std::thread::hardware_concurrency());
    if (threads <= 0) workers = std::min(workers, std::max<size_t>(1, points / kPointsPerThread));
    workers = std::min(workers, n);
    if (workers <= 1) {
        run(0, n);
        return selected;
    }
    // Each worker takes a run of fibers holding about an equal share of the
    // points and writes only its own entries.
    std::vector<size_t> bounds(workers + 1, n);
    bounds[0] = 0;
    size_t fiber = 0;
    for (size_t w = 1; w < workers; ++w) {
        const size_t target = points / workers * w;
        while (fiber < n && static_cast<size_t>(flat.first[fiber]) < target) ++fiber;
        bounds[w] = fiber;
    }
    std::vector<std::thread> pool;
    for (size_t w = 1; w < workers; ++w) pool.emplace_back(run, bounds[w], bounds[w + 1]);
    run(bounds[0], bounds[1]);
    for (std::thread& t : pool) t.join();
    return selected;
}

std::vector<int> regionSelectedFiberList(const FiberSet& set, const std::vector<SelectionRegion>& regions,
                                         int threads) {
    const std::vector<uint8_t> selected = regionSelection(set, regions, threads);
    std::vector<int> list;
    for (size_t i = 0; i < selected.size(); ++i)
        if (selected[i]) list.push_back(static_cast<int>(i));
    return list;
}

void updateRegionSelection(Workspace& ws) {
    ws.regionSelectedFibers = regionSelectedFiberList(ws.leftSet, ws.selectionRegions);
}

int addRegion(Workspace& ws, SelectionRegion region) {
    ws.selectionRegions.push_back(std::move(region));
    updateRegionSelection(ws);
    return static_cast<int>(ws.selectionRegions.size()) - 1;
}

bool removeRegion(Workspace& ws, int index) {
    if (index < 0 || index >= static_cast<int>(ws.selectionRegions.size())) return false;
    ws.selectionRegions.erase(ws.selectionRegions.begin() + index);
    updateRegionSelection(ws);
    return true;
}

bool setRegion(Workspace& ws, int index, SelectionRegion region) {
    if (index < 0 || index >= static_cast<int>(ws.selectionRegions.size())) return false;
    SelectionRegion& target = ws.selectionRegions[static_cast<size_t>(index)];
    // Showing or hiding changes no membership.
    SelectionRegion shownAsBefore = region;
    shownAsBefore.shown = target.shown;
    const bool membershipChanges = !sameRegion(shownAsBefore, target);
    target = std::move(region);
    if (membershipChanges) updateRegionSelection(ws);
    return true;
}

void replaceRegions(Workspace& ws, std::vector<SelectionRegion> regions) {
    ws.selectionRegions = std::move(regions);
    updateRegionSelection(ws);
}

int applyRegionSelection(Workspace& ws) {
    FiberSet& set = ws.leftSet;
    int count = 0;
    for (const int i : ws.regionSelectedFibers)
        if (i >= 0 && static_cast<size_t>(i) < std::min(set.selected.size(), set.fibers.size())) {
            set.selected[static_cast<size_t>(i)] = 1;
            ++count;
        }
    commitSelection(set);
    return count;
}

}  // namespace vardel
