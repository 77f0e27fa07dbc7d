#include "render/tubes_and_glyphs.h"

#include <GL/glew.h>
#include <GL/freeglut.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "analysis/tube_geometry.h"
#include "data/fiber_shown.h"
#include "render/fiber_buffers.h"
#include "selection/class_palette.h"

namespace vardel {

namespace {

bool shown(const FiberSet& set, int i) { return fiberShown(set, static_cast<size_t>(i)); }

void setFiberColour(const FiberSet& set, int i) {
    const int label = i < static_cast<int>(set.labels.size()) ? set.labels[i] : -1;
    const Rgb colour = classColour(label);
    glColor4f(colour[0], colour[1], colour[2], 1.0f);
}

// A point colour as the tubes send it, 8 bits a channel, opaque: the
// buffered and the immediate tubes give the same pixels.
std::array<uint8_t, 4> colourBytes(const float* c) {
    std::array<uint8_t, 4> rgba{0, 0, 0, 255};
    for (int k = 0; k < 3; ++k) rgba[static_cast<size_t>(k)] = static_cast<uint8_t>(std::lround(255.0f * std::clamp(c[k], 0.0f, 1.0f)));
    return rgba;
}

// The colours of fiber i's points under a colouring that comes from the
// points (position or direction), as the lines have them: 4 floats each.
const std::vector<float>& pointColours(const FiberSet& set, int i, LineColouring colouring) {
    thread_local std::vector<float> colours;
    colours.resize(4 * static_cast<size_t>(set.vertexCounts[static_cast<size_t>(i)]));
    fillFiberColours(set, i, colouring, colours.data());
    return colours;
}

void beginLitSolids(const FiberSet& set) {
    // Placed under the camera transform but before the data normalisation:
    // a directional light that keeps its direction relative to the data. It
    // shines from the viewer's side; from (-10, -10, -10) every face the
    // viewer sees would be unlit and all classes the same dull colour.
    const GLfloat white[] = {1.0f, 1.0f, 1.0f, 1.0f};
    const GLfloat lightPosition[] = {10.0f, 10.0f, 10.0f, 0.0f};
    glMatrixMode(GL_MODELVIEW);
    glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_SPECULAR, white);

    // Emission and ambient are deliberately left alone: the 3D text's values
    // give every solid its faint warm glow.
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, white);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 50.0f);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
    glColorMaterial(GL_FRONT, GL_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);

    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    // The tube normals are the 0.1-long ring offsets, and the glyphs are
    // scaled unevenly: both need renormalising for the lighting.
    glEnable(GL_NORMALIZE);
    glDisable(GL_CULL_FACE);

    glPushMatrix();
    glScalef(set.scale, set.scale, set.scale);
    glTranslatef(-set.center[0], -set.center[1], -set.center[2]);
}

void endLitSolids() {
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glEnable(GL_ALPHA_TEST);
}

// Points of fiber i that its tube joins: as many as its records and its
// vertex range agree on.
int tubePointCount(const FiberSet& set, int i) {
    return std::min({set.fibers[i].pointCount, set.vertexCounts[i], static_cast<int>(set.fibers[i].points.size())});
}

// Fiber i's strip from the set's rings, which begin at its first vertex;
// with `colours` (4 floats a point) each ring in its point's colour.
void drawTube(const FiberSet& set, int i, const std::vector<float>* colours) {
    const size_t rings = std::min(set.tubeVertices.size(), set.tubeNormals.size()) / 8;
    const size_t first = static_cast<size_t>(set.firstVertex[i]);
    if (first >= rings) return;
    // The stored rings bound what may be read, whatever the counts say.
    const int n = std::min(tubePointCount(set, i), static_cast<int>(std::min<size_t>(rings - first, INT_MAX)));
    if (n < 2) return;
    const Vec3* normals = set.tubeNormals.data() + 8 * first;
    const Vec3* vertices = set.tubeVertices.data() + 8 * first;
    glBegin(GL_TRIANGLE_STRIP);
    forEachTubeStripEntry(n, [normals, vertices, colours](int entry) {
        const Vec3& normal = normals[entry];
        const Vec3& vertex = vertices[entry];
        if (colours != nullptr) glColor4ubv(colourBytes(colours->data() + 4 * static_cast<size_t>(entry / 8)).data());
        glNormal3f(normal.x, normal.y, normal.z);
        glVertex3f(vertex.x, vertex.y, vertex.z);
    });
    glEnd();
}

// The fibers of `range` that the arrays hold, as [first, end).
std::pair<int, int> rangeBounds(const FiberSet& set, FiberRange range) {
    const int fibers = std::min({set.fiberCount(), static_cast<int>(set.firstVertex.size()),
                                 static_cast<int>(set.vertexCounts.size())});
    const int first = std::clamp(range.first, 0, fibers);
    return {first, std::clamp(range.end, first, fibers)};
}

void drawTubesImmediate(FiberSet& set, FiberRange range, LineColouring colouring) {
    const size_t ringEntries = 8 * static_cast<size_t>(set.vertexTotal());
    if (set.tubeVertices.size() != ringEntries || set.tubeNormals.size() != ringEntries)
        buildTubeRings(set);
    const auto [first, end] = rangeBounds(set, range);
    for (int i = first; i < end; ++i) {
        if (!shown(set, i)) continue;
        if (colouring == LineColouring::ByClass) {
            setFiberColour(set, i);
            drawTube(set, i, nullptr);
        } else {
            drawTube(set, i, &pointColours(set, i, colouring));
        }
    }
}

// The shown fibers of one class: one multi-draw of their strips.
struct TubeBatch {
    int label = -1;
    std::vector<int> fibers;
    std::vector<GLsizei> counts;
};

// The shown fibers grouped by class, the groups in the order their first
// fiber comes, each group in index order.
std::vector<TubeBatch> tubeBatches(const FiberSet& set, int indexedPoints) {
    std::vector<TubeBatch> batches;
    // Class ids of the palette find their batch directly, others by search.
    std::vector<int> batchOfClass(kClassColourCount + 1, -1);
    const auto batchFor = [&](int label) -> TubeBatch& {
        int* slot = label >= -1 && label < kClassColourCount ? &batchOfClass[label + 1] : nullptr;
        if (slot != nullptr && *slot >= 0) return batches[*slot];
        if (slot == nullptr) {
            for (TubeBatch& b : batches)
                if (b.label == label) return b;
        }
        if (slot != nullptr) *slot = static_cast<int>(batches.size());
        batches.push_back(TubeBatch{label, {}, {}});
        return batches.back();
    };
    const auto [first, end] = rangeBounds(set, FiberRange{});
    for (int i = first; i < end; ++i) {
        if (!shown(set, i)) continue;
        const int n = std::min(tubePointCount(set, i), indexedPoints);
        if (n < 2) continue;
        TubeBatch& batch = batchFor(i < static_cast<int>(set.labels.size()) ? set.labels[i] : -1);
        batch.fibers.push_back(i);
        batch.counts.push_back(static_cast<GLsizei>(18 * (n - 1)));
    }
    return batches;
}

// Points whose rings one streamed chunk holds at most (6 MB of rings and
// normals), or the longest fiber's when that is more.
constexpr int kStreamChunkPoints = 1 << 15;

// Streams the rings of a run of tubes (in drawing order) through `buffer`
// and draws them: a chunk of fibers' rings is written into a fresh store of
// the buffer, then drawn with one multi-draw per class colour, so that the
// rings never exist for the whole set at once.
class TubeStream {
public:
    TubeStream(const FiberSet& set, const TubeBuffers& buffers, LineColouring colouring)
        : set_(set),
          buffers_(buffers),
          colouring_(colouring),
          capacity_(std::max(std::min(kStreamChunkPoints, set.vertexTotal()), buffers.indexedPoints)) {}

    void add(const TubeBatch& batch, size_t k) {
        const int n = std::min(tubePointCount(set_, batch.fibers[k]), buffers_.indexedPoints);
        if (points_ + n > capacity_) flush();
        if (runs_.empty() || runs_.back().label != batch.label) runs_.push_back(Run{batch.label, {}, {}});
        runs_.back().counts.push_back(batch.counts[k]);
        runs_.back().baseVertices.push_back(static_cast<GLint>(8 * points_));
        fibers_.push_back({batch.fibers[k], n});
        points_ += n;
    }

    void flush() {
        if (fibers_.empty()) return;
        // A store as large as the points of this chunk: a fresh store costs
        // in proportion to its size (a software renderer clears it), and a
        // piece of a frame drawn in pieces may hold a few fibers only.
        const size_t entries = 8 * static_cast<size_t>(points_);
        // Colours from the points go behind the rings, 4 bytes a ring entry,
        // for this chunk only.
        const bool perPoint = colouring_ != LineColouring::ByClass;
        const size_t colourOffset = 2 * sizeof(Vec3) * entries;
        const size_t bytes = colourOffset + (perPoint ? 4 * entries : 0);
        glBindBuffer(GL_ARRAY_BUFFER, buffers_.rings);
        // A fresh store each chunk: the one the last draw reads stays with
        // it until the renderer is done, instead of making this write wait.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_DRAW);
        auto* rings = static_cast<Vec3*>(glMapBufferRange(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes),
                                                          GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
        if (rings != nullptr) {
            size_t at = 0;
            for (const auto& [fiber, n] : fibers_) {
                buildTubeRings(set_.fibers[static_cast<size_t>(fiber)].points.data(), static_cast<size_t>(n),
                               rings + 8 * at, rings + entries + 8 * at);
                if (perPoint) {
                    const std::vector<float>& c = pointColours(set_, fiber, colouring_);
                    auto* bytesOut = reinterpret_cast<uint8_t*>(rings) + colourOffset + 4 * 8 * at;
                    for (size_t p = 0; p < static_cast<size_t>(n); ++p) {
                        const std::array<uint8_t, 4> rgba = colourBytes(c.data() + 4 * p);
                        for (size_t e = 0; e < 8; ++e) std::memcpy(bytesOut + 4 * (8 * p + e), rgba.data(), 4);
                    }
                }
                at += static_cast<size_t>(n);
            }
            countStreamedTubePoints(set_, static_cast<int64_t>(at));
        }
        const bool written = rings != nullptr && glUnmapBuffer(GL_ARRAY_BUFFER) == GL_TRUE;
        if (written) {
            glVertexPointer(3, GL_FLOAT, 0, nullptr);
            glNormalPointer(GL_FLOAT, 0, reinterpret_cast<const void*>(sizeof(Vec3) * entries));
            if (perPoint) {
                glEnableClientState(GL_COLOR_ARRAY);
                glColorPointer(4, GL_UNSIGNED_BYTE, 0, reinterpret_cast<const void*>(colourOffset));
            }
            for (const Run& run : runs_) {
                const Rgb colour = classColour(run.label);
                if (!perPoint) glColor4f(colour[0], colour[1], colour[2], 1.0f);
                if (starts_.size() < run.counts.size()) starts_.resize(run.counts.size(), nullptr);
                glMultiDrawElementsBaseVertex(GL_TRIANGLE_STRIP, run.counts.data(), GL_UNSIGNED_INT, starts_.data(),
                                              static_cast<GLsizei>(run.counts.size()), run.baseVertices.data());
            }
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        fibers_.clear();
        runs_.clear();
        points_ = 0;
    }

private:
    struct Run {
        int label = -1;
        std::vector<GLsizei> counts;
        std::vector<GLint> baseVertices;
    };
    const FiberSet& set_;
    const TubeBuffers& buffers_;
    LineColouring colouring_;
    int capacity_;
    int points_ = 0;
    std::vector<std::pair<int, int>> fibers_;  // fiber, points
    std::vector<Run> runs_;
    // Every strip starts at the beginning of the shared strip order.
    std::vector<const void*> starts_;
};

// The tubes through the set's buffer objects; false (nothing drawn) when
// they are not available.
bool drawTubesFromBuffers(const FiberSet& set, FiberRange range, LineColouring colouring) {
    const std::optional<TubeBuffers> buffers = prepareTubeBuffers(set);
    if (!buffers) return false;
    const std::vector<TubeBatch> batches = tubeBatches(set, buffers->indexedPoints);

    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers->stripIndices);
    // `range` counts the tubes in this drawing order (class by class), so
    // that consecutive ranges draw exactly what one call draws, in the same
    // order: where two tubes meet at one depth, the first drawn stays.
    TubeStream stream(set, *buffers, colouring);
    int64_t position = 0;
    for (const TubeBatch& b : batches) {
        const int64_t size = static_cast<int64_t>(b.fibers.size());
        const int64_t from = std::clamp<int64_t>(range.first - position, 0, size);
        const int64_t to = std::clamp<int64_t>(static_cast<int64_t>(range.end) - position, from, size);
        position += size;
        for (int64_t k = from; k < to; ++k) stream.add(b, static_cast<size_t>(k));
    }
    stream.flush();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glPopClientAttrib();
    return true;
}

// Display list of the glyph sphere in the context that drew glyphs last.
GLuint gSphereList = 0;

// glutSolidSphere builds the mesh anew on every call (sines and cosines,
// index arrays); compiled once, the list replays the same vertices.
GLuint compiledSphere() {
    if (gSphereList == 0) {
        gSphereList = glGenLists(1);
        glNewList(gSphereList, GL_COMPILE);
        glutSolidSphere(0.5, 20, 20);
        glEndList();
    }
    return gSphereList;
}

// With `colours` (4 floats a point) each glyph in its point's colour.
void drawFiberGlyphs(const Fiber& fiber, GlyphSphere sphere, const std::vector<float>* colours) {
    // A fiber that keeps no samples has the default one at every point.
    const size_t n = fiber.samples.empty() ? fiber.points.size() : std::min(fiber.points.size(), fiber.samples.size());
    for (size_t j = 0; j < n; ++j) {
        const FiberSample sample = fiber.sample(j);
        const std::optional<std::array<float, 2>> cross = glyphCrossScale(sample);
        if (!cross) continue;
        const Vec3& p = fiber.points[j];
        if (colours != nullptr && 4 * j + 3 < colours->size())
            glColor4f((*colours)[4 * j], (*colours)[4 * j + 1], (*colours)[4 * j + 2], 1.0f);
        glPushMatrix();
        glTranslatef(p.x, p.y, p.z);
        const std::array<float, 16> frame = glyphFrame(sample);
        glMultMatrixf(frame.data());
        glScalef(1.0f, (*cross)[0], (*cross)[1]);
        if (sphere == GlyphSphere::Compiled)
            glCallList(gSphereList);
        else
            glutSolidSphere(0.5, 20, 20);
        glPopMatrix();
    }
}

}  // namespace

std::vector<int> tubeStripOrder(int pointCount) {
    std::vector<int> order;
    if (pointCount >= 2) order.reserve(18 * static_cast<size_t>(pointCount - 1));
    forEachTubeStripEntry(pointCount, [&order](int entry) { order.push_back(entry); });
    return order;
}

std::optional<std::array<float, 2>> glyphCrossScale(const FiberSample& sample) {
    const float l1 = sample.eigenvalues[0];
    if (l1 == 0.0f) return std::nullopt;
    const float second = sample.eigenvalues[1] / l1;
    const float third = sample.eigenvalues[2] / l1;
    if (!std::isfinite(second) || !std::isfinite(third)) return std::nullopt;
    return std::array<float, 2>{second, third};
}

std::array<float, 16> glyphFrame(const FiberSample& sample) {
    const std::array<float, 9>& d = sample.directions;
    return {d[0], d[1], d[2], 0.0f, d[3], d[4], d[5], 0.0f, d[6], d[7], d[8], 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
}

void drawTubes(FiberSet& set) { drawTubes(set, TubeGeometry::Buffers); }

void drawTubes(FiberSet& set, TubeGeometry geometry) { drawTubes(set, geometry, FiberRange{}); }

void drawTubes(FiberSet& set, TubeGeometry geometry, FiberRange range) {
    drawTubes(set, geometry, range, LineColouring::ByClass);
}

void drawTubes(FiberSet& set, TubeGeometry geometry, FiberRange range, LineColouring colouring) {
    beginLitSolids(set);
    const bool buffered = geometry == TubeGeometry::Buffers && drawTubesFromBuffers(set, range, colouring);
    if (!buffered) drawTubesImmediate(set, range, colouring);
    endLitSolids();
}

void drawGlyphs(const FiberSet& set) { drawGlyphs(set, GlyphSphere::Compiled); }

void drawGlyphs(const FiberSet& set, GlyphSphere sphere) { drawGlyphs(set, sphere, FiberRange{}); }

void drawGlyphs(const FiberSet& set, GlyphSphere sphere, FiberRange range) {
    drawGlyphs(set, sphere, range, LineColouring::ByClass);
}

void drawGlyphs(const FiberSet& set, GlyphSphere sphere, FiberRange range, LineColouring colouring) {
    beginLitSolids(set);
    // GLUT's sphere draws from client arrays of its own and would leave the
    // pointers aimed at its freed buffers.
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    if (sphere == GlyphSphere::Compiled) compiledSphere();
    const int first = std::clamp(range.first, 0, set.fiberCount());
    const int end = std::clamp(range.end, first, set.fiberCount());
    for (int i = first; i < end; ++i) {
        if (!shown(set, i)) continue;
        const bool perPoint = colouring != LineColouring::ByClass && i < static_cast<int>(set.vertexCounts.size());
        if (!perPoint) setFiberColour(set, i);
        drawFiberGlyphs(set.fibers[i], sphere, perPoint ? &pointColours(set, i, colouring) : nullptr);
    }
    glPopClientAttrib();
    endLitSolids();
}

void releaseGlyphSphere() {
    if (gSphereList == 0) return;
    glDeleteLists(gSphereList, 1);
    gSphereList = 0;
}

}  // namespace vardel
