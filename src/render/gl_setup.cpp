#include "render/gl_setup.h"

#include <GL/glew.h>
#include <GL/freeglut.h>

#include "render/illuminated_lines.h"

namespace vardel {

void initGlut(int& argc, char** argv) {
    static bool done = false;
    if (done) return;
    done = true;
    glutInit(&argc, argv);
}

void initGlState() {
    glShadeModel(GL_SMOOTH);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_POINT_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glHint(GL_LINE_SMOOTH_HINT, GL_DONT_CARE);
}

void initIllumination(FiberSet& set) {
    // glewInit loads the context's entry points before it looks at the window
    // system; a context that is not GLX (EGL under Wayland or offscreen) makes
    // that second step fail after the GL pointers are already in place.
    const GLenum status = glewInit();
    (void)status;
    set.illumination.errorCallback = nullptr;
    if (extensionPresent("GL_ARB_multitexture")) {
        initialise(set.illumination, {0.0f, 0.0f, 1.0f}, 0.05f, 0.8f, 1.0f, 10.0f);
    }
}

}  // namespace vardel
