#include "render/fiber_pick.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <algorithm>

#include "selection/selection.h"
#include "workspace/workspace.h"

namespace vardel {

PickHits pickFibers3D(const Workspace& ws, int x, int y, const std::vector<int>* onlyThese) {
    PickHits hits;
    const Viewport& r = ws.twoViewRects[Rect3D];
    if (r.width() <= 0 || r.height() <= 0) return hits;
    const FiberSet& set = ws.leftSet;
    const ViewCamera& camera = ws.camera;

    glPushAttrib(GL_VIEWPORT_BIT | GL_TRANSFORM_BIT | GL_CURRENT_BIT | GL_LINE_BIT | GL_POINT_BIT);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glViewport(r.x0, r.y0, r.width(), r.height());

    hits.buffer.assign(kPickBufferSize, 0);
    glSelectBuffer(kPickBufferSize, hits.buffer.data());
    glRenderMode(GL_SELECT);
    glInitNames();
    glPushName(0);

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    GLint viewport[4] = {r.x0, r.y0, r.width(), r.height()};
    gluPickMatrix(x, ws.viewHeight - y, kPickRegionSize, kPickRegionSize, viewport);
    gluPerspective(45.0, static_cast<float>(r.width()) / static_cast<float>(r.height()), 0.1, 100.0);

    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(camera.pan3DX, camera.pan3DY, -2.5f);
    glScalef(camera.zoom3D, camera.zoom3D, camera.zoom3D);
    glMultMatrixf(camera.transform.data());
    glScalef(set.scale, set.scale, set.scale);
    glTranslatef(-set.center[0], -set.center[1], -set.center[2]);

    glColor3f(1.0f, 1.0f, 1.0f);
    glLineWidth(1.0f);
    glPointSize(1.0f);
    const int fibers = std::min({set.fiberCount(), static_cast<int>(set.firstVertex.size()),
                                 static_cast<int>(set.vertexCounts.size())});
    if (fibers > 0 && !set.vertexArray.empty()) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, set.vertexArray.data());
        const auto draw = [&](int i) {
            if (i < 0 || i >= fibers || !isPickable(set, i)) return;
            const GLint first = set.firstVertex[static_cast<size_t>(i)];
            const GLsizei count = set.vertexCounts[static_cast<size_t>(i)];
            if (count <= 0) return;
            glLoadName(static_cast<GLuint>(i));
            glDrawArrays(GL_LINE_STRIP, first, count);
            glDrawArrays(GL_POINTS, first, count);
        };
        if (onlyThese) {
            for (const int i : *onlyThese) draw(i);
        } else {
            for (int i = 0; i < fibers; ++i) draw(i);
        }
    }
    glFlush();
    hits.count = glRenderMode(GL_RENDER);

    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopClientAttrib();
    glPopAttrib();
    return hits;
}

PickHits FiberPicker::pick(const Workspace& ws, int x, int y) {
    const std::vector<int>& candidates = candidates_.at(ws, x, y);
    if (candidates.empty()) return {};
    return pickFibers3D(ws, x, y, &candidates);
}

}  // namespace vardel
