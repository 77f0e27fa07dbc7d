#include "render/frame.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include "render/embedding_view.h"
#include "render/fiber_scene.h"
#include "render/filter_widgets.h"
#include "render/magnifiers.h"
#include "render/text.h"
#include "workspace/filter_widget_drag.h"

namespace vardel {

namespace {

bool hasArea(const Viewport& r) { return r.width() > 0 && r.height() > 0; }

void setViewport(const Viewport& r) { glViewport(r.x0, r.y0, r.width(), r.height()); }

void resetModelView() {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void perspectivePass(const Viewport& r) {
    setViewport(r);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<float>(r.width()) / static_cast<float>(r.height()), 0.001, 1000.0);
    resetModelView();
}

void flatPass(const Viewport& r) {
    setViewport(r);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(-1.0, 1.0, -1.0, 1.0);
    resetModelView();
}

void title(const Viewport& r, const char* text, float x, float y, float size) {
    flatPass(r);
    drawLabel(1.0f, 1.0f, 1.0f, text, x, y, size);
}

void scene3D(Workspace& ws, const Viewport& r, void (*scene)(Workspace&), const char* label) {
    if (!hasArea(r)) return;
    perspectivePass(r);
    scene(ws);
    title(r, label, -0.95f, 0.9f, 0.001f);
}

void scene2D(Workspace& ws, const Viewport& r, void (*scene)(Workspace&), const char* label) {
    if (!hasArea(r)) return;
    flatPass(r);
    scene(ws);
    drawLabel(1.0f, 1.0f, 1.0f, label, -0.9f, 0.85f, 0.0015f);
}

// The length, FA and curvature widgets of one set in three cells.
void widgetPasses(const Viewport* cells, const FiberSet& set, const RangeFilterBounds& b) {
    const struct {
        FilterMeasure measure;
        float low, high;
    } widgets[3] = {{FilterMeasure::Length, b.lengthLow, b.lengthHigh},
                    {FilterMeasure::FA, b.faLow, b.faHigh},
                    {FilterMeasure::Curvature, b.curvatureLow, b.curvatureHigh}};
    for (int k = 0; k < 3; ++k) {
        if (!hasArea(cells[k])) continue;
        flatPass(cells[k]);
        drawFilterWidget(widgets[k].measure, set, widgets[k].low, widgets[k].high);
    }
}

// A magnifier sets its own projections inside its square.
void insetPass(const Viewport& r, void (*magnifier)(Workspace&), Workspace& ws) {
    if (!hasArea(r)) return;
    setViewport(r);
    magnifier(ws);
}

void drawTwoViewLayout(Workspace& ws, int width, int height) {
    const auto& rects = ws.twoViewRects;
    const Viewport& region3D = rects[Rect3D];
    if (hasArea(region3D)) {
        perspectivePass(region3D);
        drawLeft3D(ws);

        glViewport(region3D.x0, region3D.y0, 100, 100);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-1.0, 1.0, -1.0, 1.0, -1.0, 1.0);
        resetModelView();
        drawAxisGizmo(ws.camera.transform);

        title(region3D, "3D", -0.95f, 0.9f, 0.001f);
    }
    insetPass(rects[RectDtiMagnifier], drawDtiMagnifier, ws);
    scene2D(ws, rects[Rect2D], drawLeft2D, "2D");
    insetPass(rects[RectMdsMagnifier], drawMdsMagnifier, ws);

    // Window-pixel pass of the brush stroke, y downwards.
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, width, height, 0.0, -1.0, 1.0);
    resetModelView();
    drawBrushStroke(ws);

    widgetPasses(&rects[RectLengthWidget], ws.leftSet, rangeFilterBounds(ws));
}

void drawFourViewLayout(Workspace& ws) {
    const auto& rects = ws.fourViewRects;
    scene3D(ws, rects[RectLeft3D], drawCompareLeft3D, "Left 3D");
    scene2D(ws, rects[RectLeft2D], drawCompareLeft2D, "Left 2D");
    // Beside the atlas every widget shows its whole range.
    widgetPasses(&rects[RectLeftCell1], ws.leftSet, RangeFilterBounds{});
    scene3D(ws, rects[RectRight3D], drawCompareRight3D, "Right 3D");
    scene2D(ws, rects[RectRight2D], drawCompareRight2D, "Right 2D");
    widgetPasses(&rects[RectRightCell1], ws.rightSet, RangeFilterBounds{});
}

void outline(const Viewport& r) {
    glBegin(GL_LINE_STRIP);
    glVertex2i(r.x0, r.y0);
    glVertex2i(r.x1, r.y0);
    glVertex2i(r.x1, r.y1);
    glVertex2i(r.x0, r.y1);
    glVertex2i(r.x0, r.y0);
    glEnd();
}

void drawBorders(const Workspace& ws, int width, int height) {
    if (width <= 0 || height <= 0) return;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    resetModelView();
    glTranslatef(-1.0f, -1.0f, 0.0f);
    glScalef(2.0f / static_cast<float>(width), 2.0f / static_cast<float>(height), 1.0f);
    glLineWidth(6.0f);
    // Three components would set alpha 1 too; the four say the border is
    // opaque whatever the scenes left behind.
    glColor4f(0.7f, 0.8f, 0.99f, 1.0f);
    if (ws.fourViewLayout) {
        for (const Viewport& r : ws.fourViewRects) outline(r);
    } else {
        for (int k = Rect3D; k <= RectCurvatureWidget; ++k) outline(ws.twoViewRects[k]);
    }
}

}  // namespace

void drawFrame(Workspace& ws, int width, int height) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (ws.fourViewLayout) {
        drawFourViewLayout(ws);
    } else {
        drawTwoViewLayout(ws, width, height);
    }
    drawBorders(ws, width, height);
}

}  // namespace vardel
