#include "render/fiber_lod.h"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

#include "data/line_tangents.h"
#include "render/buffer_keys.h"
#include "render/fiber_buffers.h"
#include "render/fiber_scene.h"
#include "render/illuminated_lines.h"
#include "render/scene_key.h"
#include "selection/class_palette.h"

namespace vardel {

namespace {

struct Lod {
    std::optional<PointsKey> built;
    std::vector<int32_t> fibers, firsts, counts, sources;
    GLuint positions = 0, tangents = 0, colours = 0;
    LodColouring colouring = LodColouring::ByClass;
    uint64_t colourKey = 0;  // fiberColourKey of the colours written
    bool coloursValid = false;
    int64_t builds = 0;
};

std::unordered_map<const FiberSet*, Lod>& registry() {
    static std::unordered_map<const FiberSet*, Lod> lods;
    return lods;
}

void deleteAll(Lod& lod) {
    deleteBuffer(lod.positions);
    deleteBuffer(lod.tangents);
    deleteBuffer(lod.colours);
}

void upload(GLuint& buffer, const std::vector<float>& data) {
    if (buffer == 0) glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(float) * data.size()), data.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

bool build(const FiberSet& set, Lod& lod) {
    LodGeometry g = buildLodGeometry(set);
    if (g.fibers.empty()) return false;
    std::vector<float> tangents(g.positions.size());
    computeLineTangents(g.positions.data(), g.firsts.data(), g.counts.data(), static_cast<int>(g.firsts.size()),
                        tangents.data());
    upload(lod.positions, g.positions);
    upload(lod.tangents, tangents);
    lod.fibers = std::move(g.fibers);
    lod.firsts = std::move(g.firsts);
    lod.counts = std::move(g.counts);
    lod.sources = std::move(g.sources);
    lod.coloursValid = false;
    ++lod.builds;
    return true;
}

std::array<float, 4> coarseColour(const FiberSet& set, int i, LodColouring colouring) {
    std::array<float, 4> c = fiberColour(set, i);
    switch (colouring) {
        case LodColouring::ByPosition:
        case LodColouring::ByDirection: return {0.0f, 0.0f, 0.0f, c[3]};
        case LodColouring::OpaqueByClass: c[3] = c[3] > 0.0f ? 1.0f : 0.0f; return c;
        default: return c;
    }
}

// Rewrites the colour buffer when what the colours depend on changed. A
// moving view changes only the camera: its frames check the key, a pass
// over the flags, instead of working out every coarse fiber's colour (each
// view, each frame: a tenth of a moving frame at a million fibers).
void writeColours(const FiberSet& set, Lod& lod, LodColouring colouring) {
    const uint64_t key = fiberColourKey(set);
    if (lod.coloursValid && lod.colouring == colouring && lod.colourKey == key) return;
    const size_t n = lod.fibers.size();
    std::vector<std::array<float, 4>> colours(n);
    for (size_t k = 0; k < n; ++k) colours[k] = coarseColour(set, lod.fibers[k], colouring);
    std::vector<float> rgba(4 * lod.sources.size());
    float lo[3], extent[3];
    for (int a = 0; a < 3; ++a) {
        lo[a] = set.boundsMin[a];
        extent[a] = set.boundsMax[a] - set.boundsMin[a];
    }
    std::vector<float> xyz, tangents;
    for (size_t k = 0; k < n; ++k) {
        const size_t first = static_cast<size_t>(lod.firsts[k]);
        const int32_t count = lod.counts[k];
        if (colouring == LodColouring::ByDirection) {
            // The directions of the coarse line as drawn, from its points.
            xyz.clear();
            for (size_t v = first; v < first + static_cast<size_t>(count); ++v) {
                const float* p = set.vertexArray.data() + 3 * static_cast<size_t>(lod.sources[v]);
                xyz.insert(xyz.end(), {p[0], p[1], p[2]});
            }
            tangents.resize(xyz.size());
            const int32_t zero = 0;
            computeLineTangents(xyz.data(), &zero, &count, 1, tangents.data());
        }
        for (size_t v = first; v < first + static_cast<size_t>(count); ++v) {
            float* c = rgba.data() + 4 * v;
            if (colouring == LodColouring::ByDirection) {
                for (int a = 0; a < 3; ++a) c[a] = std::fabs(tangents[3 * (v - first) + static_cast<size_t>(a)]);
            } else if (colouring == LodColouring::ByPosition) {
                const float* xyz = set.vertexArray.data() + 3 * static_cast<size_t>(lod.sources[v]);
                for (int a = 0; a < 3; ++a) c[a] = extent[a] > 0.0f ? (xyz[a] - lo[a]) / extent[a] : 0.0f;
            } else {
                for (int a = 0; a < 3; ++a) c[a] = colours[k][static_cast<size_t>(a)];
            }
            c[3] = colours[k][3];
        }
    }
    upload(lod.colours, rgba);
    lod.colourKey = key;
    lod.colouring = colouring;
    lod.coloursValid = true;
}

}  // namespace

std::vector<int32_t> spreadOrder(int n) {
    std::vector<int32_t> order;
    if (n <= 0) return order;
    order.reserve(static_cast<size_t>(n));
    int bits = 0;
    while ((int64_t{1} << bits) < n) ++bits;
    // Bit-reversed counting: the first 2^j values are the multiples of
    // 2^(bits - j), so every prefix is an evenly spaced subset.
    for (uint32_t k = 0; k < (uint32_t{1} << bits); ++k) {
        uint32_t r = 0;
        for (int b = 0; b < bits; ++b) r |= ((k >> b) & 1u) << (bits - 1 - b);
        if (r < static_cast<uint32_t>(n)) order.push_back(static_cast<int32_t>(r));
    }
    return order;
}

std::vector<int32_t> thinnedPoints(int count, int limit) {
    std::vector<int32_t> kept;
    if (count <= 0) return kept;
    if (count == 1 || limit < 2) return {0};
    // The step s keeps ceil((count - 1) / s) + 1 points.
    const int step = std::max(1, (count - 1 + limit - 2) / (limit - 1));
    for (int p = 0; p < count - 1; p += step) kept.push_back(p);
    kept.push_back(count - 1);
    return kept;
}

LodGeometry buildLodGeometry(const FiberSet& set) {
    LodGeometry g;
    const int fibers = std::min({set.fiberCount(), static_cast<int>(set.firstVertex.size()),
                                 static_cast<int>(set.vertexCounts.size())});
    for (const int32_t i : spreadOrder(fibers)) {
        const int count = set.vertexCounts[static_cast<size_t>(i)];
        if (count <= 0) continue;
        const std::vector<int32_t> kept = thinnedPoints(count, kLodPointsPerFiber);
        if (g.sources.size() + kept.size() > static_cast<size_t>(kLodVertexCap)) break;
        g.fibers.push_back(i);
        g.firsts.push_back(static_cast<int32_t>(g.sources.size()));
        g.counts.push_back(static_cast<int32_t>(kept.size()));
        const int32_t first = set.firstVertex[static_cast<size_t>(i)];
        for (const int32_t p : kept) {
            const int32_t v = first + p;
            g.sources.push_back(v);
            const float* xyz = set.vertexArray.data() + 3 * static_cast<size_t>(v);
            g.positions.insert(g.positions.end(), {xyz[0], xyz[1], xyz[2]});
        }
    }
    return g;
}

int64_t drawLodFiberLines(FiberSet& set, LodColouring colouring, int fiberCount) {
    if (!set.illumination.initialised || set.vertexTotal() == 0 || !lineBuffersSupported()) return 0;
    Lod& lod = registry()[&set];
    const PointsKey key = pointsKey(set);
    if (lod.built != key) {
        lod.built = key;
        if (!build(set, lod)) lod.fibers.clear();
    }
    const int n = std::clamp(fiberCount, 0, static_cast<int>(lod.fibers.size()));
    const bool solid = colouring == LodColouring::Solid;
    if (!solid && n > 0) writeColours(set, lod, colouring);

    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLineWidth(1.5f);
    glScalef(set.scale, set.scale, set.scale);
    glTranslatef(-set.center[0], -set.center[1], -set.center[2]);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    int64_t vertices = 0;
    if (n > 0) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, lod.positions);
        glVertexPointer(3, GL_FLOAT, 0, nullptr);
        if (solid) {
            glDisableClientState(GL_COLOR_ARRAY);
        } else {
            glEnableClientState(GL_COLOR_ARRAY);
            glBindBuffer(GL_ARRAY_BUFFER, lod.colours);
            glColorPointer(4, GL_FLOAT, 16, nullptr);
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glDepthMask(GL_FALSE);
        drawLinesWithTangentBuffer(set.illumination, lod.firsts.data(), lod.counts.data(), n, lod.tangents);
        glDepthMask(GL_TRUE);
        vertices = lod.firsts[static_cast<size_t>(n - 1)] + lod.counts[static_cast<size_t>(n - 1)];
    }
    if (solid) glDisableClientState(GL_COLOR_ARRAY);
    drawClassCurves(set, solid);
    glPopClientAttrib();
    glPopMatrix();
    return vertices;
}

int lodFiberCount(const FiberSet& set) {
    const auto found = registry().find(&set);
    return found == registry().end() ? 0 : static_cast<int>(found->second.fibers.size());
}

int64_t lodVertexCount(const FiberSet& set) {
    const auto found = registry().find(&set);
    return found == registry().end() ? 0 : static_cast<int64_t>(found->second.sources.size());
}

int64_t lodBuildCount(const FiberSet& set) {
    const auto found = registry().find(&set);
    return found == registry().end() ? 0 : found->second.builds;
}

void releaseLod(const FiberSet& set) {
    const auto found = registry().find(&set);
    if (found == registry().end()) return;
    deleteAll(found->second);
    registry().erase(found);
}

void releaseAllLods() {
    for (auto& [set, lod] : registry()) deleteAll(lod);
    registry().clear();
}

}  // namespace vardel
