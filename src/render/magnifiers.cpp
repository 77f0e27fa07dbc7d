/*
 * Draws the magnified insets of the two-viewport layout. Each inset paints its viewport black
 * under a flat -1..1 projection, sets its own matrices and draws, then strokes its bottom and left
 * edges red in that same flat square. Call beginDtiMagnifier before the caller's fiber drawing and
 * endDtiMagnifier after it, because endDtiMagnifier replaces both matrices.
 */
#include "render/magnifiers.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include "render/embedding_view.h"
#include "render/fiber_scene.h"

namespace vardel {

// With the half-side times the magnification equal to 1, the lens square maps exactly onto the
// inset's -1..1 square.
static_assert(kLensHalfSide * kMdsMagnification == 1.0f, "the lens outlines what the MDS inset shows");

namespace {

void flatProjection() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(-1.0, 1.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Covers the inset in black: the main view drawn beneath it disappears.
void blackSquare() {
    glDisable(GL_CULL_FACE);
    glColor3f(0.0f, 0.0f, 0.0f);
    glBegin(GL_QUADS);
    glVertex2f(1.0f, 1.0f);
    glVertex2f(1.0f, -1.0f);
    glVertex2f(-1.0f, -1.0f);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
}

}  // namespace

Point2 mdsMagnifierTranslation(const Viewport& region2D, Point2 pointer) {
    const Point2 c = lensCentre(region2D, pointer);
    return {-c.x, -c.y};
}

void drawDtiMagnifier(Workspace& ws) {
    if (!ws.dtiMagnifier) return;
    beginDtiMagnifier(ws);
    // Lines coloured as the 3D view colours them, the selection over them.
    drawFiberLines(ws.leftSet, false, lineColouringFor(ws.colorMode), preferredLineArrays(), FiberRange{}, true);
    drawSelectedFibers(ws.leftSet, false);
    endDtiMagnifier();
}

void beginDtiMagnifier(Workspace& ws) {
    flatProjection();
    blackSquare();

    const Viewport& inset = ws.twoViewRects[RectDtiMagnifier];
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<float>(inset.width()) / static_cast<float>(inset.height()), 0.001, 1000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The scene is pushed 2.5 units away and enlarged 3 times before the camera's turn, and no pan
    // or zoom from the main view enters.
    glTranslatef(0.0f, 0.0f, -2.5f);
    glScalef(3.0f, 3.0f, 3.0f);
    glMultMatrixf(ws.camera.transform.data());
    glLineWidth(2.0f);
}

void endDtiMagnifier() {
    flatProjection();
    glLineWidth(5.0f);
    glColor3f(1.0f, 0.0f, 0.0f);
    // These are two separate segments, the bottom edge and then the left edge.
    glBegin(GL_LINES);
    glVertex2f(1.0f, -1.0f);
    glVertex2f(-1.0f, -1.0f);
    glVertex2f(-1.0f, 1.0f);
    glVertex2f(-1.0f, -1.0f);
    glEnd();
}

void drawMdsMagnifier(Workspace& ws) {
    if (!ws.mdsMagnifier) return;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    blackSquare();

    // Read last to first on a point p: zoom, then pan, then minus the lens centre c, then times
    // 16. For example, with c = (0.25, -0.5), a point that lands at (0.3125, -0.4375) after pan
    // and zoom becomes (0.0625, 0.0625) * 16 = (1, 1), the inset's top-right corner.
    const Point2 t = mdsMagnifierTranslation(ws.twoViewRects[Rect2D], ws.pointer2D);
    glLoadIdentity();
    glScalef(kMdsMagnification, kMdsMagnification, 1.0f);
    glTranslatef(t.x, t.y, 0.0f);
    glTranslatef(ws.camera.pan2DX, ws.camera.pan2DY, 0.0f);
    const float zoom = ws.camera.zoom2D;
    glScalef(zoom, zoom, zoom);
    drawLeftEmbeddingPoints(ws);

    glLoadIdentity();
    glLineWidth(2.0f);
    glColor3f(1.0f, 0.0f, 0.0f);
    glBegin(GL_LINE_STRIP);
    glVertex2f(1.0f, -1.0f);
    glVertex2f(-1.0f, -1.0f);
    glVertex2f(-1.0f, 1.0f);
    glVertex2f(-1.0f, -1.0f);
    glEnd();
}

}  // namespace vardel

