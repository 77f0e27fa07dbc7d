/*
 * Draws the workspace's selection regions and the fibers they select, in the left set's frame.
 * drawSelectionRegions maps set coordinates with the set's scale and centre. It draws each shown
 * region translucently by kind in its role colour with depth writes off: box, cube as a box,
 * sphere, or mask as points. It then draws the region-selected fibers with depth testing off.
 * Attribute and matrix pushes around the pass restore the enables, depth mask, line and point
 * sizes, colour and modelview matrix.
 */
#include "render/region_drawing.h"

#include <GL/glew.h>

#include <cmath>
#include <vector>

#include "data/fiber_set.h"
#include "data/fiber_shown.h"
#include "render/fiber_scene.h"
#include "render/illuminated_lines.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

// Faces at 0.25 alpha stay see-through, while edges at 0.9 are nearly opaque, so the outlines read
// over the faces.
constexpr float kFaceAlpha = 0.25f;
constexpr float kEdgeAlpha = 0.9f;
constexpr double kPi = 3.14159265358979323846;

void setColour(const std::array<float, 3>& c, float alpha) { glColor4f(c[0], c[1], c[2], alpha); }

// Corner sign patterns (x, y, z) of the six faces.
constexpr int kFaces[6][4][3] = {
    {{1, 1, 1}, {1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}},     {{1, 1, -1}, {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}},
    {{1, 1, 1}, {1, -1, 1}, {1, -1, -1}, {1, 1, -1}},     {{1, 1, 1}, {-1, 1, 1}, {-1, 1, -1}, {1, 1, -1}},
    {{1, -1, 1}, {-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}}, {{-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}},
};

// The faces run +z, -z, +x, +y, -y, -x in kFaces order. The edge pass walks the two z faces as
// loops, then joins their matching corners, which differ only in z; that makes 12 edges in all.
void drawBox(const Vec3& low, const Vec3& high, const std::array<float, 3>& colour) {
    const auto corner = [&](const int s[3]) {
        glVertex3f(s[0] > 0 ? high.x : low.x, s[1] > 0 ? high.y : low.y, s[2] > 0 ? high.z : low.z);
    };
    setColour(colour, kFaceAlpha);
    glBegin(GL_QUADS);
    for (const auto& face : kFaces)
        for (const auto& s : face) corner(s);
    glEnd();
    setColour(colour, kEdgeAlpha);
    glBegin(GL_LINES);
    for (int f = 0; f < 2; ++f)
        for (int k = 0; k < 4; ++k) {
            corner(kFaces[f][k]);
            corner(kFaces[f][(k + 1) % 4]);
        }
    for (int k = 0; k < 4; ++k) {
        corner(kFaces[0][k]);
        corner(kFaces[1][k]);
    }
    glEnd();
}

void drawSphere(const Vec3& c, float radius, const std::array<float, 3>& colour) {
    constexpr int kRings = 12, kSectors = 24;
    const auto vertex = [&](int ring, int sector) {
        // theta runs pole to pole over 12 rings and phi goes round over 24 sectors. The sector
        // loop includes 24, so each strip closes at phi = 2 pi.
        const double theta = kPi * ring / kRings, phi = 2.0 * kPi * sector / kSectors;
        glVertex3d(c.x + radius * std::sin(theta) * std::cos(phi), c.y + radius * std::sin(theta) * std::sin(phi),
                   c.z + radius * std::cos(theta));
    };
    setColour(colour, kFaceAlpha);
    for (int ring = 0; ring < kRings; ++ring) {
        glBegin(GL_QUAD_STRIP);
        for (int sector = 0; sector <= kSectors; ++sector) {
            vertex(ring, sector);
            vertex(ring + 1, sector);
        }
        glEnd();
    }
    setColour(colour, kEdgeAlpha);
    for (int axis = 0; axis < 3; ++axis) {
        glBegin(GL_LINE_LOOP);
        for (int k = 0; k < 2 * kSectors; ++k) {
            // 48 steps of pi/24 make a full circle; the three loops are great circles in the
            // planes x = c.x, y = c.y and z = c.z.
            const double a = kPi * k / kSectors, u = radius * std::cos(a), v = radius * std::sin(a);
            if (axis == 0) glVertex3d(c.x, c.y + u, c.z + v);
            else if (axis == 1) glVertex3d(c.x + u, c.y, c.z + v);
            else glVertex3d(c.x + u, c.y + v, c.z);
        }
        glEnd();
    }
}

void drawMaskOutline(const RegionMask& mask, const std::array<float, 3>& colour) {
    if (mask.outline.empty()) return;
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    // The outline points are read straight from the Vec3 array with a Vec3 stride. The
    // client-array push brings back whichever arrays the caller had enabled.
    glVertexPointer(3, GL_FLOAT, sizeof(Vec3), &mask.outline[0].x);
    setColour(colour, 0.6f);
    glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(mask.outline.size()));
    glPopClientAttrib();
}

void drawRegion(const SelectionRegion& r) {
    const std::array<float, 3> colour = regionRoleColour(r.role);
    switch (r.kind) {
    case RegionKind::Box: drawBox(r.low, r.high, colour); break;
    case RegionKind::Cube: {
        const float h = r.halfSize;
        // For example, centre (10, 20, 30) with halfSize 5 gives the box from (5, 15, 25) to (15,
        // 25, 35).
        drawBox({r.centre.x - h, r.centre.y - h, r.centre.z - h}, {r.centre.x + h, r.centre.y + h, r.centre.z + h},
                colour);
        break;
    }
    case RegionKind::Sphere: drawSphere(r.centre, r.radius, colour); break;
    case RegionKind::Mask:
        // A mask region without mask data draws nothing.
        if (r.mask) drawMaskOutline(*r.mask, colour);
        break;
    }
}

bool shownFiber(const FiberSet& set, int i) { return fiberShown(set, static_cast<size_t>(i)); }

// The selected fibers as line strips straight from the set's vertex array:
// a whole-brain selection holds millions of points, too many to send one
// by one every frame.
void drawSelectedFibers(const FiberSet& set, const std::vector<int>& fibers) {
    const int n = set.fiberCount();
    // Strips need per-fiber first and count arrays as long as the fiber count; otherwise drawing
    // falls back to drawFiberSubset in the same colour.
    const bool inStep = static_cast<int>(set.firstVertex.size()) == n && static_cast<int>(set.vertexCounts.size()) == n;
    if (!inStep) {
        drawFiberSubset(set, fibers, kRegionFiberColour[0], kRegionFiberColour[1], kRegionFiberColour[2]);
        return;
    }
    std::vector<GLint> firsts;
    std::vector<GLsizei> counts;
    const size_t vertices = set.vertexArray.size() / 3;
    for (const int i : fibers) {
        // Skipped cases are indices outside the set, hidden fibers, strips under 2 vertices and
        // ranges that run past the vertex array. For example, 300 floats are 100 vertices, so
        // first 95 with count 10 (end 105) is dropped. A fiber listed twice is drawn twice.
        if (i < 0 || i >= n || !shownFiber(set, i)) continue;
        const size_t f = static_cast<size_t>(i);
        if (set.vertexCounts[f] < 2 ||
            static_cast<size_t>(set.firstVertex[f]) + static_cast<size_t>(set.vertexCounts[f]) > vertices)
            continue;
        firsts.push_back(set.firstVertex[f]);
        counts.push_back(set.vertexCounts[f]);
    }
    if (firsts.empty()) return;
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, set.vertexArray.data());
    setColour(kRegionFiberColour, 1.0f);
    // With the extension and its entry point present, every strip goes in one call; otherwise each
    // strip gets its own glDrawArrays.
    if (hasMultiDrawArrays() && glMultiDrawArraysEXT != nullptr) {
        glMultiDrawArraysEXT(GL_LINE_STRIP, firsts.data(), counts.data(), static_cast<GLsizei>(firsts.size()));
    } else {
        for (size_t k = 0; k < firsts.size(); ++k) glDrawArrays(GL_LINE_STRIP, firsts[k], counts[k]);
    }
    glPopClientAttrib();
}

}  // namespace

std::array<float, 3> regionRoleColour(RegionRole role) {
    switch (role) {
    case RegionRole::Include: return {0.30f, 0.69f, 0.29f};
    case RegionRole::Exclude: return {0.89f, 0.10f, 0.11f};
    case RegionRole::Ends: return {1.0f, 0.85f, 0.2f};
    }
    // This is reached only for a role value outside the three cases, and gives white.
    return {1.0f, 1.0f, 1.0f};
}

void drawSelectionRegions(const Workspace& ws) {
    if (ws.selectionRegions.empty()) return;
    const FiberSet& set = ws.leftSet;
    glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_LINE_BIT | GL_POINT_BIT | GL_CURRENT_BIT);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // A set point v lands at scale * (v - center). For example, center (100, 100, 50) with scale
    // 0.01 puts (150, 100, 50) at (0.5, 0, 0).
    glScalef(set.scale, set.scale, set.scale);
    glTranslatef(-set.center[0], -set.center[1], -set.center[2]);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Translucent shapes must not hide the fibers behind them by depth.
    glDepthMask(GL_FALSE);
    glLineWidth(2.0f);
    glPointSize(2.0f);
    for (const SelectionRegion& r : ws.selectionRegions)
        if (r.shown) drawRegion(r);
    // Depth writes come back and depth testing goes off before the fibers, so the selected fibers
    // draw over everything already drawn.
    glDepthMask(GL_TRUE);
    glDisable(GL_DEPTH_TEST);
    drawSelectedFibers(set, ws.regionSelectedFibers);
    glPopMatrix();
    glPopAttrib();
}

}  // namespace vardel
