/*
 * Draws the 2D embedding views with fixed-function GL: each fiber's point, or one point per
 * representative group, plus class-curve points, selection-box highlights, the lens outline and
 * the brush stroke. Per-fiber state (labels, selection flags, measures, visibility) is read
 * through helpers that treat missing entries as a freshly loaded fiber, and drawing stops at
 * drawableEmbeddingCount. The scene functions wrap their point drawing in applyPan, which pushes a
 * model-view matrix that each of them pops again. The lens outline is drawn after that pop, so it
 * ignores pan and zoom.
 */
#include "render/embedding_view.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "data/fiber_shown.h"
#include "selection/class_palette.h"
#include "selection/representative_picks.h"

namespace vardel {

namespace {

// Per-fiber arrays may be shorter than the fiber list while a set is being
// rebuilt; a missing entry reads as the state of a freshly loaded fiber.
template <typename T>
T entryOr(const std::vector<T>& values, int i, T absent) {
    // A negative index also yields `absent`, so callers may pass -1 or an index past the array's
    // end.
    return i >= 0 && i < static_cast<int>(values.size()) ? values[i] : absent;
}

// Maps a measure into a point size from 2 to 10 pixels. Example: value 5 in the range 0..10 gives
// t = 0.5 and size 6. Values outside the range are clamped to 2 or 10.
float measureSize(float value, float lowest, float highest) {
    // A range with no spread, or with a NaN bound, fails this test and gets the flat size instead
    // of dividing by zero.
    if (!(highest > lowest)) return kFlatMeasurePointSize;
    float t = (value - lowest) / (highest - lowest);
    if (!(t >= 0.0f)) t = 0.0f;  // also catches NaN
    if (t > 1.0f) t = 1.0f;
    return 2.0f + 8.0f * t;
}

// Pushes a matrix that the caller must pop. Scaling is applied to the points first, then the pan
// translation, so zoom centres on the view's origin.
void applyPan(const ViewCamera& camera) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslatef(camera.pan2DX, camera.pan2DY, 0.0f);
    glScalef(camera.zoom2D, camera.zoom2D, camera.zoom2D);
}

// Draws one 6-pixel opaque point per class curve that has points. Taking the minimum of the three
// counts keeps k inside both curve arrays even when they lag behind classCount.
void drawClassCurvePoints(const FiberSet& set) {
    // Slot classCount holds the curve of the unclassified fibers.
    const int slots = std::min({set.classCount + 1, static_cast<int>(set.classCurves.size()),
                                static_cast<int>(set.classCurveEmbedding.size())});
    for (int k = 0; k < slots; ++k) {
        if (set.classCurves[k].points.empty()) continue;
        const Rgb colour = classColour(k);
        glPointSize(6.0f);
        glColor4f(colour[0], colour[1], colour[2], 1.0f);
        glBegin(GL_POINTS);
        glVertex2f(set.classCurveEmbedding[k].x, set.classCurveEmbedding[k].y);
        glEnd();
    }
}

// Pushes and pops its own matrix, so the caller's model-view matrix is left as it was.
void drawPannedPoints(const FiberSet& set, const ViewCamera& camera, int pointSizeMode) {
    applyPan(camera);
    drawEmbeddingPoints(set, pointSizeMode, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void drawLensOutline(const Workspace& ws) {
    // Exactly what the MDS inset shows at its magnification.
    constexpr float kHalfSide = kLensHalfSide;
    // The centre is in the viewport's -1..1 coordinates, and no pan matrix is pushed here.
    const Point2 c = lensCentre(ws.twoViewRects[Rect2D], ws.pointer2D);
    glLineWidth(1.0f);
    glColor3f(1.0f, 1.0f, 1.0f);
    glBegin(GL_LINE_STRIP);
    glVertex2f(c.x - kHalfSide, c.y - kHalfSide);
    glVertex2f(c.x - kHalfSide, c.y + kHalfSide);
    glVertex2f(c.x + kHalfSide, c.y + kHalfSide);
    glVertex2f(c.x + kHalfSide, c.y - kHalfSide);
    glVertex2f(c.x - kHalfSide, c.y - kHalfSide);
    glEnd();
}

}  // namespace

// An embedding shorter than the fiber list limits the count the same way.
int drawableEmbeddingCount(const FiberSet& set) { return std::min(set.embeddingCount(), set.fiberCount()); }

bool embeddingPointShown(const FiberSet& set, int i) {
    // Negative indices count as shown, matching entryOr's fallback for missing entries.
    return i < 0 || fiberShown(set, static_cast<size_t>(i));  // no entry reads as shown
}

float embeddingPointSize(const FiberSet& set, int i, int pointSizeMode) {
    // Out-of-range fibers get the same 6 pixels as having no measure selected.
    if (i < 0 || i >= set.fiberCount()) return 6.0f;
    const Fiber& fiber = set.fibers[i];
    switch (pointSizeMode) {
        case PointSizeLength: return measureSize(fiber.length, set.lengthMin, set.lengthMax);
        case PointSizeFA: return measureSize(fiber.meanFA, set.faMin, set.faMax);
        case PointSizeCurvature: return measureSize(fiber.meanCurvature, set.curvatureMin, set.curvatureMax);
        default: return 6.0f;
    }
}

std::array<float, 4> embeddingPointColour(const FiberSet& set, int i, float alphaFactor) {
    // A fiber without a label entry is coloured as class -1.
    const Rgb colour = classColour(entryOr<int32_t>(set.labels, i, -1));
    const float alpha = entryOr<uint8_t>(set.selected, i, 0) == 1 ? alphaFactor : 0.3f * alphaFactor;
    return {colour[0], colour[1], colour[2], alpha};
}

// Converts window pixels to 0..1 within the region, then to -1..1. Example: x0 = 0, width 400 and
// pointer x 300 give u = 0.75 and a centre x of 0.5.
Point2 lensCentre(const Viewport& region2D, Point2 pointer) {
    const float u = (pointer.x - static_cast<float>(region2D.x0)) / static_cast<float>(region2D.width());
    const float v = (static_cast<float>(region2D.y1) - pointer.y - static_cast<float>(region2D.y0)) /
                    static_cast<float>(region2D.height());
    return {2.0f * (u - 0.5f), 2.0f * (v - 0.5f)};
}

void drawEmbeddingPoints(const FiberSet& set, int pointSizeMode, float alphaFactor) {
    const int count = drawableEmbeddingCount(set);
    for (int i = 0; i < count; ++i) {
        if (!embeddingPointShown(set, i)) continue;
        const std::array<float, 4> rgba = embeddingPointColour(set, i, alphaFactor);
        glColor4f(rgba[0], rgba[1], rgba[2], rgba[3]);
        glPointSize(embeddingPointSize(set, i, pointSizeMode));
        // One begin/end per point: a size cannot change inside a batch.
        glBegin(GL_POINTS);
        glVertex2f(set.embedding[i].x, set.embedding[i].y);
        glEnd();
    }
    drawClassCurvePoints(set);
}

// A member count of 0 is treated as 1, giving log2 = 0 and size 3. Eight members give 3 + 4.5 =
// 7.5. The 14-pixel cap is reached from about 162 members on.
float representativePointSize(size_t memberCount) {
    const float size = 3.0f + 1.5f * std::log2(static_cast<float>(std::max<size_t>(memberCount, 1)));
    return std::min(size, 14.0f);
}

void drawRepresentativePoints(const FiberSet& set, const RepresentativeAnalysis& reps, float alphaFactor) {
    const int drawable = drawableEmbeddingCount(set);
    for (int g = 0; g < reps.groups.groupCount(); ++g) {
        const int rep = reps.groups.representatives[static_cast<size_t>(g)];
        // Representatives with no drawable embedding point are skipped, and so is their whole
        // group.
        if (rep < 0 || rep >= drawable) continue;
        bool shown = false, selected = false;
        // The group counts as shown if any member is shown. The scan stops at the first shown,
        // selected member, since nothing more can change.
        for (const int32_t m : reps.groups.membersOf(g)) {
            if (!embeddingPointShown(set, m)) continue;
            shown = true;
            if (entryOr<uint8_t>(set.selected, m, 0) == 1) {
                selected = true;
                break;
            }
        }
        if (!shown) continue;
        const Rgb colour = classColour(entryOr<int32_t>(set.labels, rep, -1));
        glColor4f(colour[0], colour[1], colour[2], selected ? alphaFactor : 0.3f * alphaFactor);
        glPointSize(representativePointSize(reps.groups.membersOf(g).size()));
        glBegin(GL_POINTS);
        glVertex2f(set.embedding[static_cast<size_t>(rep)].x, set.embedding[static_cast<size_t>(rep)].y);
        glEnd();
    }
    drawClassCurvePoints(set);
}

void drawLeftEmbeddingPoints(const Workspace& ws) {
    if (const RepresentativeAnalysis* reps = shownRepresentatives(ws))
        drawRepresentativePoints(ws.leftSet, *reps, 1.0f);
    else
        drawEmbeddingPoints(ws.leftSet, ws.pointSizeMode, 1.0f);
}

// Uses a single begin/end for all points, so every point takes the colour set here and whatever
// point size the last draw left in effect.
void drawEmbeddingSubset(const FiberSet& set, const std::vector<int>& indices, float r, float g, float b) {
    const int count = drawableEmbeddingCount(set);
    glColor4f(r, g, b, 1.0f);
    glBegin(GL_POINTS);
    for (const int i : indices) {
        if (i < 0 || i >= count || !embeddingPointShown(set, i)) continue;
        glVertex2f(set.embedding[i].x, set.embedding[i].y);
    }
    glEnd();
}

void drawLeft2D(Workspace& ws) {
    applyPan(ws.camera);
    drawLeftEmbeddingPoints(ws);
    // Drawn after the points and under the same pan matrix, so box members are drawn over their
    // class-coloured points.
    for (const SelectionBox& box : ws.selectionBoxes) {
        drawEmbeddingSubset(ws.leftSet, box.members, box.colour[0], box.colour[1], box.colour[2]);
    }
    if (ws.selectionBoxes.size() >= 2) {
        // As in the 3D view: the entry at the box count, wrapping from eight
        // boxes on.
        const Rgb& common = classPalette().boxColours[ws.selectionBoxes.size() % kBoxColourCount];
        drawEmbeddingSubset(ws.leftSet, ws.boxCommonFibers, common[0], common[1], common[2]);
    }
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    // The lens marks where the MDS inset looks; it sits in viewport
    // coordinates so that it keeps its size on screen under zoom.
    if (ws.mdsMagnifier) drawLensOutline(ws);
}

void drawCompareLeft2D(Workspace& ws) {
    applyPan(ws.leftCamera);
    drawLeftEmbeddingPoints(ws);
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void drawCompareRight2D(Workspace& ws) { drawPannedPoints(ws.rightSet, ws.rightCamera, ws.pointSizeMode); }

void drawBrushStroke(Workspace& ws) {
    float width = 0.0f;
    // Only a drag begun in the 3D or 2D region leaves a stroke. Any other drag region returns
    // before touching GL state.
    if (ws.dragRegion == Region3D) {
        width = 11.0f;
    } else if (ws.dragRegion == Region2D) {
        width = 3.0f;
    } else {
        return;
    }
    glLineWidth(width);
    glPointSize(width);
    glColor3f(1.0f, 0.0f, 1.0f);
    glBegin(GL_LINE_STRIP);
    for (const Point2& p : ws.brushPath) glVertex2f(p.x, p.y);
    glEnd();
    // The same path is drawn again as points of the line's width, which put a square at each
    // vertex where the wide segments meet.
    glBegin(GL_POINTS);
    for (const Point2& p : ws.brushPath) glVertex2f(p.x, p.y);
    glEnd();
}

}  // namespace vardel
