#include "render/fiber_scene.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "data/line_tangents.h"
#include "render/fiber_buffers.h"
#include "render/illuminated_lines.h"
#include "render/region_drawing.h"
#include "render/slice_planes.h"
#include "render/tubes_and_glyphs.h"
#include "selection/class_palette.h"

namespace vardel {

namespace {

// Per-fiber flags may be shorter than the fiber list while a set is being
// rebuilt; a missing entry reads as the state of a freshly loaded fiber.
uint8_t flagOr(const std::vector<uint8_t>& flags, int i, uint8_t absent) {
    return i < static_cast<int>(flags.size()) ? flags[i] : absent;
}

float fiberAlpha(const FiberSet& set, int i) {
    if (flagOr(set.passesFilter, i, 1) != 1 || flagOr(set.visible, i, 1) != 1) return 0.0f;
    return flagOr(set.selected, i, 0) == 1 ? 1.0f : 0.3f;
}

void applyNormalisation(const FiberSet& set) {
    glScalef(set.scale, set.scale, set.scale);
    glTranslatef(-set.center[0], -set.center[1], -set.center[2]);
}

// Restores the client vertex/colour array switches and pointers, which
// would otherwise keep pointing into arrays freed after the draw.
class ClientArrayScope {
public:
    ClientArrayScope() { glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT); }
    ~ClientArrayScope() { glPopClientAttrib(); }
    ClientArrayScope(const ClientArrayScope&) = delete;
    ClientArrayScope& operator=(const ClientArrayScope&) = delete;
};

// Translucent lines must not hide each other by depth.
void drawWithoutDepthWrites(IlluminationState& illumination, const int32_t* firsts,
                            const int32_t* counts, int n, const float* tangents) {
    glDepthMask(GL_FALSE);
    drawLines(illumination, firsts, counts, n, tangents);
    glDepthMask(GL_TRUE);
}

}  // namespace

void drawClassCurves(FiberSet& set, bool solidColour) {
    const int slots = std::min(set.classCount + 1, static_cast<int>(set.classCurves.size()));
    for (int k = 0; k < slots; ++k) {
        const Fiber& curve = set.classCurves[k];
        if (curve.points.empty()) continue;
        const int32_t count = static_cast<int32_t>(curve.points.size());
        std::vector<float> xyz;
        xyz.reserve(3 * curve.points.size());
        for (const Vec3& p : curve.points) xyz.insert(xyz.end(), {p.x, p.y, p.z});
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, xyz.data());
        glLineWidth(2.0f);
        std::vector<float> rgba;
        if (!solidColour) {
            const Rgb colour = classColour(k);
            rgba.reserve(4 * curve.points.size());
            for (int32_t v = 0; v < count; ++v) rgba.insert(rgba.end(), {colour[0], colour[1], colour[2], 1.0f});
            glEnableClientState(GL_COLOR_ARRAY);
            glColorPointer(4, GL_FLOAT, 16, rgba.data());
        }
        const int32_t first = 0;
        drawWithoutDepthWrites(set.illumination, &first, &count, 1, nullptr);
    }
}

namespace {

int drawnFiberCount(const FiberSet& set) {
    return std::min(set.fiberCount(), static_cast<int>(set.firstVertex.size()));
}

// The lines from the set's buffer objects; false (nothing drawn) when the
// renderer is not initialised or the buffers are not available, so that the
// caller draws from client memory instead.
// The fibers of `range` that the arrays hold: first index and count.
std::pair<int, int> clampedRange(const FiberSet& set, FiberRange range) {
    const int n = drawnFiberCount(set);
    const int first = std::clamp(range.first, 0, n);
    const int end = std::clamp(range.end, first, n);
    return {first, end - first};
}

bool drawLinesFromBuffers(FiberSet& set, bool solidColour, LineColouring lineColouring, FiberRange range) {
    if (!set.illumination.initialised) return false;
    std::optional<LineColouring> colouring;
    if (!solidColour) colouring = lineColouring;
    // Pieces after the first of a frame drawn in pieces find the colours
    // compared by the first.
    const std::optional<LineBuffers> buffers = prepareLineBuffers(set, colouring, range.first == 0);
    if (!buffers) return false;
    glEnableClientState(GL_VERTEX_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, buffers->positions);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    if (colouring) {
        glEnableClientState(GL_COLOR_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, buffers->colours);
        glColorPointer(4, GL_FLOAT, 16, nullptr);
    } else {
        glDisableClientState(GL_COLOR_ARRAY);
    }
    // Unbound, so that the class curves' client pointers that follow are
    // not taken for buffer offsets.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    const auto [first, count] = clampedRange(set, range);
    glDepthMask(GL_FALSE);
    drawLinesWithTangentBuffer(set.illumination, set.firstVertex.data() + first, set.vertexCounts.data() + first,
                               count, buffers->tangents);
    glDepthMask(GL_TRUE);
    return true;
}

// Vertices one streamed chunk holds at most (40 bytes each: 2.6 MB), or one
// fiber's when that is more.
constexpr int64_t kLineChunkVertices = int64_t{1} << 16;

void drawLinesFromClientMemory(FiberSet& set, bool solidColour, LineColouring colouring, FiberRange range);

// The lines a chunk of fibers at a time through the set's stream buffer:
// tangents, positions and (unless solid) colours of the chunk written into
// a fresh store, then one lit multi-draw of its strips. Consecutive chunks
// draw the strips in the order one draw would. False (nothing drawn) when
// the renderer is not initialised or buffers are not available.
bool drawLinesStreamed(FiberSet& set, bool solidColour, LineColouring colouring, FiberRange range) {
    if (!set.illumination.initialised) return false;
    const GLuint buffer = lineStreamBuffer(set);
    if (buffer == 0) return false;
    const auto [first, count] = clampedRange(set, range);
    const int end = first + count;
    const auto fiberEnd = [&set](int i) {
        return static_cast<int64_t>(set.firstVertex[static_cast<size_t>(i)]) + set.vertexCounts[static_cast<size_t>(i)];
    };
    std::vector<int32_t> firsts;
    glEnableClientState(GL_VERTEX_ARRAY);
    if (solidColour)
        glDisableClientState(GL_COLOR_ARRAY);
    else
        glEnableClientState(GL_COLOR_ARRAY);
    for (int a = first; a < end;) {
        const int64_t base = set.firstVertex[static_cast<size_t>(a)];
        int b = a + 1;
        while (b < end && fiberEnd(b) - base <= kLineChunkVertices) ++b;
        const size_t vertices = static_cast<size_t>(fiberEnd(b - 1) - base);
        // The store as large as the chunk: a fresh store costs in proportion
        // to its size (a software renderer clears it), and the pieces of a
        // frame drawn in pieces are often much smaller than a chunk.
        const size_t capacity = vertices;
        const size_t bytes = 10 * sizeof(float) * capacity;
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        // A fresh store each chunk: the one the last draw reads stays with
        // it until the renderer is done, instead of making this write wait.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_DRAW);
        auto* out = static_cast<float*>(glMapBufferRange(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes),
                                                         GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
        firsts.resize(static_cast<size_t>(b - a));
        for (int i = a; i < b; ++i)
            firsts[static_cast<size_t>(i - a)] = static_cast<int32_t>(set.firstVertex[static_cast<size_t>(i)] - base);
        if (out != nullptr) {
            // Tangents first: the lit-line draw reads them from the start of
            // the buffer.
            const float* xyz = set.vertexArray.data() + 3 * static_cast<size_t>(base);
            computeLineTangents(xyz, firsts.data(), set.vertexCounts.data() + a, b - a, out);
            std::memcpy(out + 3 * capacity, xyz, 3 * sizeof(float) * vertices);
            if (!solidColour) {
                float* colours = out + 6 * capacity;
                for (int i = a; i < b; ++i)
                    fillFiberColours(set, i, colouring, colours + 4 * static_cast<size_t>(firsts[static_cast<size_t>(i - a)]));
            }
        }
        if (out == nullptr || glUnmapBuffer(GL_ARRAY_BUFFER) != GL_TRUE) {
            // The rest from client memory, in the same order.
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            drawLinesFromClientMemory(set, solidColour, colouring, FiberRange{a, end});
            return true;
        }
        glVertexPointer(3, GL_FLOAT, 0, reinterpret_cast<const void*>(3 * sizeof(float) * capacity));
        if (!solidColour)
            glColorPointer(4, GL_FLOAT, 16, reinterpret_cast<const void*>(6 * sizeof(float) * capacity));
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        countStreamedLineVertices(set, static_cast<int64_t>(vertices));
        glDepthMask(GL_FALSE);
        drawLinesWithTangentBuffer(set.illumination, firsts.data(), set.vertexCounts.data() + a, b - a, buffer);
        glDepthMask(GL_TRUE);
        a = b;
    }
    return true;
}

// The lines from the set's arrays in client memory: the colour array filled
// for this frame, the tangents kept in the set once built.
void drawLinesFromClientMemory(FiberSet& set, bool solidColour, LineColouring colouring, FiberRange range) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, set.vertexArray.data());
    if (solidColour) {
        glDisableClientState(GL_COLOR_ARRAY);
    } else {
        fillColorArray(set, colouring, set.colorArray);
        glColorPointer(4, GL_FLOAT, 16, set.colorArray.data());
    }
    // The tangents depend only on the points: built on the first lit draw
    // after they changed, then kept.
    if (set.illumination.initialised && set.tangentArray.size() != set.vertexArray.size())
        set.buildTangentArray();
    const bool tangentsCurrent = set.tangentArray.size() == set.vertexArray.size();
    const auto [first, count] = clampedRange(set, range);
    drawWithoutDepthWrites(set.illumination, set.firstVertex.data() + first, set.vertexCounts.data() + first, count,
                           tangentsCurrent ? set.tangentArray.data() : nullptr);
}

// Camera of a 3D viewport (pan, zoom, rotation) and depth testing: the start
// every 3D scene shares.
void beginScene3D(const ViewCamera& camera) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(camera.pan3DX, camera.pan3DY, -2.5f);
    glScalef(camera.zoom3D, camera.zoom3D, camera.zoom3D);
    glMultMatrixf(camera.transform.data());
    glEnable(GL_DEPTH_TEST);
}

void drawCompareScene(const ViewCamera& camera) {
    beginScene3D(camera);
    drawFrameCube();
    glLineWidth(1.5f);
}

}  // namespace

LineColouring lineColouringFor(int colorMode) {
    switch (colorMode) {
        case ColorOrientation: return LineColouring::ByPosition;
        case ColorDirection: return LineColouring::ByDirection;
        default: return LineColouring::ByClass;
    }
}

void fillFiberColours(const FiberSet& set, int i, LineColouring colouring, float* out) {
    const size_t first = static_cast<size_t>(set.firstVertex[i]);
    const size_t count = static_cast<size_t>(set.vertexCounts[i]);
    const std::array<float, 4> colour = fiberColour(set, i);
    if (colouring == LineColouring::ByDirection) {
        // The tangents written where the colours go, then made absolute:
        // no array beside the colours.
        const int32_t zero = 0;
        const int32_t n = static_cast<int32_t>(count);
        thread_local std::vector<float> tangents;
        tangents.resize(3 * count);
        computeLineTangents(set.vertexArray.data() + 3 * first, &zero, &n, 1, tangents.data());
        for (size_t v = 0; v < count; ++v) {
            float* c = out + 4 * v;
            for (int a = 0; a < 3; ++a) c[a] = std::fabs(tangents[3 * v + static_cast<size_t>(a)]);
            c[3] = colour[3];
        }
    } else if (colouring == LineColouring::ByPosition) {
        float lo[3], extent[3];
        for (int a = 0; a < 3; ++a) {
            lo[a] = set.boundsMin[a];
            extent[a] = set.boundsMax[a] - set.boundsMin[a];
        }
        // Entry by entry in order: `out` may be a mapped GL buffer, which
        // takes sequential writes best.
        const float* xyz = set.vertexArray.data() + 3 * first;
        for (size_t v = 0; v < count; ++v) {
            float* c = out + 4 * v;
            for (int a = 0; a < 3; ++a) c[a] = extent[a] > 0.0f ? (xyz[3 * v + a] - lo[a]) / extent[a] : 0.0f;
            c[3] = colour[3];
        }
    } else {
        for (size_t v = 0; v < count; ++v) {
            float* c = out + 4 * v;
            c[0] = colour[0];
            c[1] = colour[1];
            c[2] = colour[2];
            c[3] = colour[3];
        }
    }
}

std::array<float, 4> fiberColour(const FiberSet& set, int i) {
    const int label = i < static_cast<int>(set.labels.size()) ? set.labels[i] : -1;
    const Rgb colour = classColour(label);
    return {colour[0], colour[1], colour[2], fiberAlpha(set, i)};
}

void fillColorArray(const FiberSet& set, LineColouring colouring, float* colours) {
    const int fibers = std::min({set.fiberCount(), static_cast<int>(set.firstVertex.size()),
                                 static_cast<int>(set.vertexCounts.size())});
    for (int i = 0; i < fibers; ++i)
        fillFiberColours(set, i, colouring, colours + 4 * static_cast<size_t>(set.firstVertex[i]));
}

FiberArrays preferredLineArrays() {
    return buffersInProcessMemory() ? FiberArrays::Streamed : FiberArrays::Buffers;
}

void drawFiberLines(FiberSet& set, bool solidColour, bool colourByPosition) {
    drawFiberLines(set, solidColour, colourByPosition, preferredLineArrays());
}

void drawFiberLines(FiberSet& set, bool solidColour, bool colourByPosition, FiberArrays arrays) {
    drawFiberLines(set, solidColour, colourByPosition, arrays, FiberRange{}, true);
}

void drawFiberLines(FiberSet& set, bool solidColour, bool colourByPosition, FiberArrays arrays, FiberRange range,
                    bool withCurves) {
    drawFiberLines(set, solidColour, colourByPosition ? LineColouring::ByPosition : LineColouring::ByClass, arrays,
                   range, withCurves);
}

void drawFiberLines(FiberSet& set, bool solidColour, LineColouring colouring, FiberArrays arrays, FiberRange range,
                    bool withCurves) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLineWidth(1.5f);
    applyNormalisation(set);
    {
        ClientArrayScope clientArrays;
        if (set.fiberCount() > 0 && set.vertexTotal() > 0) {
            bool drawn = false;
            if (arrays == FiberArrays::Buffers) drawn = drawLinesFromBuffers(set, solidColour, colouring, range);
            if (arrays == FiberArrays::Streamed) drawn = drawLinesStreamed(set, solidColour, colouring, range);
            if (!drawn) drawLinesFromClientMemory(set, solidColour, colouring, range);
        }
        if (solidColour) glDisableClientState(GL_COLOR_ARRAY);
        if (withCurves) drawClassCurves(set, solidColour);
    }
    glPopMatrix();
}

void drawFrameCube() {
    constexpr float a = -0.5f, b = 0.5f;
    // The nine edges that do not touch the (a, a, a) corner.
    constexpr float kEdges[9][6] = {
        {b, a, a, b, b, a}, {b, a, a, b, a, b}, {a, b, a, b, b, a},
        {a, b, a, a, b, b}, {a, a, b, b, a, b}, {a, a, b, a, b, b},
        {b, b, b, a, b, b}, {b, b, b, b, a, b}, {b, b, b, b, b, a},
    };
    glLineWidth(2.0f);
    glBegin(GL_LINES);
    glColor4f(1.0f, 1.0f, 1.0f, 0.3f);
    for (const auto& e : kEdges) {
        glVertex3f(e[0], e[1], e[2]);
        glVertex3f(e[3], e[4], e[5]);
    }
    glColor4f(1.0f, 0.0f, 0.0f, 0.3f);
    glVertex3f(a, a, a);
    glVertex3f(b, a, a);
    glColor4f(0.0f, 1.0f, 0.0f, 0.3f);
    glVertex3f(a, a, a);
    glVertex3f(a, b, a);
    glColor4f(0.0f, 0.0f, 1.0f, 0.3f);
    glVertex3f(a, a, a);
    glVertex3f(a, a, b);
    glEnd();
}

void drawFiberSubset(const FiberSet& set, const std::vector<int>& indices, float r, float g, float b) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    applyNormalisation(set);
    glColor4f(r, g, b, 1.0f);
    for (const int i : indices) {
        if (i < 0 || i >= set.fiberCount()) continue;
        if (flagOr(set.passesFilter, i, 1) != 1 || flagOr(set.visible, i, 1) != 1) continue;
        glBegin(GL_LINE_STRIP);
        for (const Vec3& p : set.fibers[i].points) glVertex3f(p.x, p.y, p.z);
        glEnd();
    }
    glPopMatrix();
}

void drawSelectedFibers(const FiberSet& set, bool throughSolids) {
    if (!set.illumination.initialised) return;
    const int n = std::min({set.fiberCount(), static_cast<int>(set.firstVertex.size()),
                            static_cast<int>(set.vertexCounts.size())});
    std::vector<GLint> firsts;
    std::vector<GLsizei> counts;
    for (int i = 0; i < n; ++i) {
        if (fiberAlpha(set, i) != 1.0f) continue;  // selected and shown
        firsts.push_back(set.firstVertex[static_cast<size_t>(i)]);
        counts.push_back(set.vertexCounts[static_cast<size_t>(i)]);
    }
    if (firsts.empty()) return;
    glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT | GL_DEPTH_BUFFER_BIT);
    if (throughSolids) glDisable(GL_DEPTH_TEST);
    else glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glLineWidth(3.5f);
    glColor4f(kSelectionColour[0], kSelectionColour[1], kSelectionColour[2], 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    applyNormalisation(set);
    {
        ClientArrayScope clientArrays;
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, set.vertexArray.data());
        glMultiDrawArrays(GL_LINE_STRIP, firsts.data(), counts.data(), static_cast<GLsizei>(firsts.size()));
    }
    glPopMatrix();
    glPopAttrib();
}

void drawSelectionBoxes(const Workspace& ws) {
    glLineWidth(3.0f);
    if (ws.selectionBoxes.empty()) return;
    glDisable(GL_CULL_FACE);
    // Corner sign patterns (x, y, z) of the six faces.
    constexpr int kFaces[6][4][3] = {
        {{1, 1, 1}, {1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}},
        {{1, 1, -1}, {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}},
        {{1, 1, 1}, {1, -1, 1}, {1, -1, -1}, {1, 1, -1}},
        {{1, 1, 1}, {-1, 1, 1}, {-1, 1, -1}, {1, 1, -1}},
        {{1, -1, 1}, {-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}},
        {{-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}},
    };
    for (const SelectionBox& box : ws.selectionBoxes) {
        const Vec3& c = box.centre;
        const float h = box.halfSize;
        const auto corner = [&](const int s[3]) { glVertex3f(c.x + s[0] * h, c.y + s[1] * h, c.z + s[2] * h); };
        glColor4f(box.colour[0], box.colour[1], box.colour[2], 0.5f);
        glBegin(GL_QUADS);
        for (const auto& face : kFaces) {
            for (const auto& s : face) corner(s);
        }
        glEnd();
        glBegin(GL_LINES);
        for (int f = 0; f < 2; ++f) {  // the z+ and z- faces' outlines
            for (int k = 0; k < 4; ++k) {
                corner(kFaces[f][k]);
                corner(kFaces[f][(k + 1) % 4]);
            }
        }
        for (int k = 0; k < 4; ++k) {  // edges parallel to z
            corner(kFaces[0][k]);
            corner(kFaces[1][k]);
        }
        glEnd();
    }
    glDisable(GL_DEPTH_TEST);
    glLineWidth(2.0f);
    glPointSize(2.0f);
    for (const SelectionBox& box : ws.selectionBoxes) {
        drawFiberSubset(ws.leftSet, box.members, box.colour[0], box.colour[1], box.colour[2]);
    }
    if (ws.selectionBoxes.size() >= 2) {
        // The common fibers take the entry at the box count; from eight boxes
        // on the table has no such entry and the count wraps around.
        const Rgb& common = classPalette().boxColours[ws.selectionBoxes.size() % kBoxColourCount];
        drawFiberSubset(ws.leftSet, ws.boxCommonFibers, common[0], common[1], common[2]);
    }
    glEnable(GL_DEPTH_TEST);
}

void drawLeft3D(Workspace& ws) {
    beginLeft3D(ws);
    drawLeft3DFibers(ws, FiberRange{}, true);
    endLeft3D(ws);
}

void beginLeft3D(Workspace& ws) {
    beginScene3D(ws.camera);
    if (ws.volumeLoaded) drawSlicePlanes(ws);
    drawFrameCube();
}

void drawLeft3DFibers(Workspace& ws, FiberRange range, bool last) {
    switch (ws.presentationMode) {
        case PresentationLines:
            glLineWidth(1.5f);
            drawFiberLines(ws.leftSet, false, lineColouringFor(ws.colorMode), preferredLineArrays(), range, last);
            break;
        case PresentationPoints:
            drawGlyphs(ws.leftSet, GlyphSphere::Compiled, range, lineColouringFor(ws.colorMode));
            break;
        case PresentationStreamTubes:
            drawTubes(ws.leftSet, TubeGeometry::Buffers, range, lineColouringFor(ws.colorMode));
            break;
        default:
            break;
    }
}

void endLeft3D(Workspace& ws) {
    // Before the boxes and regions, whose translucent faces write depth.
    drawSelectedFibers(ws.leftSet, ws.presentationMode != PresentationLines);
    drawSelectionBoxes(ws);
    drawSelectionRegions(ws);
    glDisable(GL_DEPTH_TEST);
}

void beginCompare3D(const ViewCamera& camera) { drawCompareScene(camera); }

void drawCompareLeft3D(Workspace& ws) {
    drawCompareScene(ws.leftCamera);
    if (ws.atlasOverlay) {
        glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
        drawFiberLines(ws.leftSet, true, false);
        glColor4f(1.0f, 1.0f, 0.0f, 1.0f);
        drawFiberLines(ws.rightSet, true, false);
    } else {
        drawFiberLines(ws.leftSet, false, false);
    }
    glDisable(GL_DEPTH_TEST);
}

void drawCompareRight3D(Workspace& ws) {
    drawCompareScene(ws.rightCamera);
    drawFiberLines(ws.rightSet, false, false);
    glDisable(GL_DEPTH_TEST);
}

}  // namespace vardel
