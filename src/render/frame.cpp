#include "render/frame.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include "render/embedding_view.h"
#include "render/fiber_lod.h"
#include "render/fiber_scene.h"
#include "render/filter_widgets.h"
#include "render/magnifiers.h"
#include "render/orientation_letters.h"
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
        drawOrientationLetters(ws.camera.transform, region3D);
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
    if (hasArea(rects[RectLeft3D])) drawOrientationLetters(ws.leftCamera.transform, rects[RectLeft3D]);
    scene2D(ws, rects[RectLeft2D], drawCompareLeft2D, "Left 2D");
    // Beside the atlas every widget shows its whole range.
    widgetPasses(&rects[RectLeftCell1], ws.leftSet, RangeFilterBounds{});
    scene3D(ws, rects[RectRight3D], drawCompareRight3D, "Right 3D");
    if (hasArea(rects[RectRight3D])) drawOrientationLetters(ws.rightCamera.transform, rects[RectRight3D]);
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

void axisGizmoPass(const Workspace& ws, const Viewport& region3D) {
    glViewport(region3D.x0, region3D.y0, 100, 100);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1.0, 1.0, -1.0, 1.0, -1.0, 1.0);
    resetModelView();
    drawAxisGizmo(ws.camera.transform);
}

SceneStep cheapStep(std::function<void()> work) {
    SceneStep step;
    step.cheap = std::move(work);
    return step;
}

SceneStep fiberStep(FiberSet& set, std::function<void(FiberRange, bool)> full, std::function<int64_t(int)> coarse,
                    int costKind = 0) {
    SceneStep step;
    step.set = &set;
    step.fibers = std::move(full);
    step.coarse = std::move(coarse);
    step.costKind = costKind;
    return step;
}

// The lines of one set in class colours, or in the current colour.
SceneStep lineStep(FiberSet& set, bool solidColour) {
    return fiberStep(
        set,
        [&set, solidColour](FiberRange r, bool last) {
            drawFiberLines(set, solidColour, false, preferredLineArrays(), r, last);
        },
        [&set, solidColour](int n) {
            return drawLodFiberLines(set, solidColour ? LodColouring::Solid : LodColouring::ByClass, n);
        });
}

void twoViewSteps(Workspace& ws, std::vector<SceneStep>& steps) {
    const Viewport region3D = ws.twoViewRects[Rect3D];
    if (hasArea(region3D)) {
        steps.push_back(cheapStep([&ws, region3D] {
            perspectivePass(region3D);
            beginLeft3D(ws);
        }));
        const bool lines = ws.presentationMode == PresentationLines;
        LodColouring coarse = lines ? LodColouring::ByClass : LodColouring::OpaqueByClass;
        if (ws.colorMode == ColorOrientation) coarse = LodColouring::ByPosition;
        if (ws.colorMode == ColorDirection) coarse = LodColouring::ByDirection;
        const int costKind = ws.presentationMode == PresentationLines ? 0 : ws.presentationMode == PresentationStreamTubes ? 1 : 2;
        steps.push_back(fiberStep(
            ws.leftSet, [&ws](FiberRange r, bool last) { drawLeft3DFibers(ws, r, last); },
            [&ws, coarse](int n) { return drawLodFiberLines(ws.leftSet, coarse, n); }, costKind));
        steps.push_back(cheapStep([&ws, region3D] {
            endLeft3D(ws);
            axisGizmoPass(ws, region3D);
            title(region3D, "3D", -0.95f, 0.9f, 0.001f);
            drawOrientationLetters(ws.camera.transform, region3D);
        }));
    }
    const Viewport inset = ws.twoViewRects[RectDtiMagnifier];
    if (!hasArea(inset)) return;
    steps.push_back(cheapStep([&ws, inset] {
        setViewport(inset);
        if (ws.dtiMagnifier) beginDtiMagnifier(ws);
    }));
    if (!ws.dtiMagnifier) return;
    // Lines coloured as the 3D view colours them, the selection over them.
    const LodColouring coarse = ws.colorMode == ColorOrientation ? LodColouring::ByPosition
                                : ws.colorMode == ColorDirection ? LodColouring::ByDirection
                                                                 : LodColouring::ByClass;
    steps.push_back(fiberStep(
        ws.leftSet,
        [&ws](FiberRange r, bool last) {
            drawFiberLines(ws.leftSet, false, lineColouringFor(ws.colorMode), preferredLineArrays(), r, last);
            if (last) drawSelectedFibers(ws.leftSet, false);
        },
        [&ws, coarse](int n) { return drawLodFiberLines(ws.leftSet, coarse, n); }));
    steps.push_back(cheapStep([] { endDtiMagnifier(); }));
}

void compareSteps(Workspace& ws, std::vector<SceneStep>& steps, bool left) {
    const Viewport r = ws.fourViewRects[left ? RectLeft3D : RectRight3D];
    if (!hasArea(r)) return;
    const ViewCamera& camera = left ? ws.leftCamera : ws.rightCamera;
    const bool overlay = left && ws.atlasOverlay;
    steps.push_back(cheapStep([r, &camera, overlay] {
        perspectivePass(r);
        beginCompare3D(camera);
        if (overlay) glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
    }));
    if (overlay) {
        steps.push_back(lineStep(ws.leftSet, true));
        steps.push_back(cheapStep([] { glColor4f(1.0f, 1.0f, 0.0f, 1.0f); }));
        steps.push_back(lineStep(ws.rightSet, true));
    } else {
        steps.push_back(lineStep(left ? ws.leftSet : ws.rightSet, false));
    }
    steps.push_back(cheapStep([r, left, &camera] {
        glDisable(GL_DEPTH_TEST);
        title(r, left ? "Left 3D" : "Right 3D", -0.95f, 0.9f, 0.001f);
        drawOrientationLetters(camera.transform, r);
    }));
}

}  // namespace

std::vector<SceneStep> sceneLayerSteps(Workspace& ws, int, int) {
    std::vector<SceneStep> steps;
    steps.push_back(cheapStep([] { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }));
    if (ws.fourViewLayout) {
        compareSteps(ws, steps, true);
        compareSteps(ws, steps, false);
    } else {
        twoViewSteps(ws, steps);
    }
    return steps;
}

void drawOverlayPasses(Workspace& ws, int width, int height) {
    if (ws.fourViewLayout) {
        const auto& rects = ws.fourViewRects;
        scene2D(ws, rects[RectLeft2D], drawCompareLeft2D, "Left 2D");
        widgetPasses(&rects[RectLeftCell1], ws.leftSet, RangeFilterBounds{});
        scene2D(ws, rects[RectRight2D], drawCompareRight2D, "Right 2D");
        widgetPasses(&rects[RectRightCell1], ws.rightSet, RangeFilterBounds{});
    } else {
        const auto& rects = ws.twoViewRects;
        scene2D(ws, rects[Rect2D], drawLeft2D, "2D");
        insetPass(rects[RectMdsMagnifier], drawMdsMagnifier, ws);
        glViewport(0, 0, width, height);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0.0, width, height, 0.0, -1.0, 1.0);
        resetModelView();
        drawBrushStroke(ws);
        widgetPasses(&rects[RectLengthWidget], ws.leftSet, rangeFilterBounds(ws));
    }
    drawBorders(ws, width, height);
}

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
