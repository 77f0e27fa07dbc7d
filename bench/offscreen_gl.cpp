#include "offscreen_gl.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>

#include <GL/glu.h>

#include <cstdlib>
#include <memory>

#include "render/gl_setup.h"

namespace vardel::bench {
namespace {

struct OffscreenGl {
    std::unique_ptr<QGuiApplication> app;
    std::unique_ptr<QOffscreenSurface> surface;
    std::unique_ptr<QOpenGLContext> context;
    std::unique_ptr<QOpenGLFramebufferObject> fbo;
    bool ready = false;
};

OffscreenGl makeOffscreenGl(int side) {
    OffscreenGl made;
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) return made;
    static int argc = 1;
    static char name[] = "vardel_bench";
    static char* argv[] = {name, nullptr};
    made.app = std::make_unique<QGuiApplication>(argc, argv);
    QSurfaceFormat format;
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setVersion(2, 1);
    format.setDepthBufferSize(24);
    made.surface = std::make_unique<QOffscreenSurface>();
    made.surface->setFormat(format);
    made.surface->create();
    made.context = std::make_unique<QOpenGLContext>();
    made.context->setFormat(format);
    if (!made.surface->isValid() || !made.context->create() || !made.context->makeCurrent(made.surface.get()))
        return made;
    made.fbo = std::make_unique<QOpenGLFramebufferObject>(side, side, QOpenGLFramebufferObject::Depth);
    made.fbo->bind();
    initGlut(argc, argv);
    initGlState();
    made.ready = true;
    return made;
}

}  // namespace

bool offscreenGlReady(int side) {
    static const OffscreenGl gl = makeOffscreenGl(side);
    return gl.ready;
}

void beginBenchFrame(int side) {
    glViewport(0, 0, side, side);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, 1.0, 0.001, 1000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -2.5f);
    glRotatef(30.0f, 1.0f, 1.0f, 0.0f);
}

}  // namespace vardel::bench
