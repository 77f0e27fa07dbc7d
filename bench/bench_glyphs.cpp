// One frame of the tensor-glyph presentation: 10,000 glyphs drawn with the
// sphere compiled once per context ("Compiled", what the view does) beside
// the same glyphs with the sphere tessellated anew for each of them
// ("TessellatedEachTime", as calling the sphere routine per sample does).
// Needs a display (xvfb-run); without one both report an error and skip.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>

#include <GL/glu.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "data/fiber_set.h"
#include "render/gl_setup.h"
#include "render/tubes_and_glyphs.h"

namespace {

using namespace vardel;

constexpr int kFibers = 100;
constexpr int kSamples = 100;  // 10,000 glyphs
constexpr int kSize = 400;

// Straight fibers side by side with turning eigenvector frames.
const FiberSet& glyphSet() {
    static const FiberSet set = [] {
        FiberSet s;
        for (int i = 0; i < kFibers; ++i) {
            std::vector<Vec3> points;
            for (int j = 0; j < kSamples; ++j)
                points.push_back({static_cast<float>(j), static_cast<float>(i % 10) * 2.0f,
                                  static_cast<float>(i / 10) * 2.0f});
            Fiber f;
            f.setPoints(points);
            for (int j = 0; j < kSamples; ++j) {
                const float a = 0.1f * static_cast<float>(i + j);
                const float c = std::cos(a), sn = std::sin(a);
                f.samples[j].directions = {c, sn, 0, -sn, c, 0, 0, 0, 1};
                f.samples[j].eigenvalues = {1.0f, 0.4f, 0.3f};
            }
            s.fibers.push_back(std::move(f));
        }
        s.resetFiberFlags();
        s.computeNormalisation();
        return s;
    }();
    return set;
}

// An offscreen context with a framebuffer, made once.
struct Gl {
    std::unique_ptr<QGuiApplication> app;
    std::unique_ptr<QOffscreenSurface> surface;
    std::unique_ptr<QOpenGLContext> context;
    std::unique_ptr<QOpenGLFramebufferObject> fbo;
    bool ready = false;
};

Gl& gl() {
    static Gl g = [] {
        Gl made;
        if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) return made;
        static int argc = 1;
        static char name[] = "bench_glyphs";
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
        made.fbo = std::make_unique<QOpenGLFramebufferObject>(kSize, kSize, QOpenGLFramebufferObject::Depth);
        made.fbo->bind();
        initGlut(argc, argv);
        initGlState();
        made.ready = true;
        return made;
    }();
    return g;
}

// `side` pixels square: a small viewport leaves mostly the work of sending
// the geometry, a large one adds rasterising it.
void drawFrame(GlyphSphere sphere, int side) {
    glViewport(0, 0, side, side);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, 1.0, 0.001, 1000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -2.5f);
    glRotatef(30.0f, 1.0f, 1.0f, 0.0f);
    drawGlyphs(glyphSet(), sphere);
    glFinish();
}

void BM_GlyphFrame(benchmark::State& state, GlyphSphere sphere) {
    if (!gl().ready) {
        state.SkipWithError("no display or no OpenGL context (run under xvfb-run)");
        return;
    }
    const int side = static_cast<int>(state.range(0));
    drawFrame(sphere, side);  // compiles the sphere outside the timing
    for (auto _ : state) drawFrame(sphere, side);
    state.SetItemsProcessed(state.iterations() * kFibers * kSamples);
}

// Argument: the viewport's side in pixels.
BENCHMARK_CAPTURE(BM_GlyphFrame, Compiled, GlyphSphere::Compiled)->Arg(16)->Arg(kSize)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GlyphFrame, TessellatedEachTime, GlyphSphere::TessellatedEachTime)
    ->Arg(16)
    ->Arg(kSize)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
