#include "render/frame_cycle.h"

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "render/fiber_lod.h"

namespace vardel {

namespace {


constexpr int kCoarseCost = 3;

// Vertices of fibers [a, b) of the set's drawing arrays.
int64_t verticesOf(const FiberSet& set, int a, int b) {
    const int n = static_cast<int>(std::min(set.firstVertex.size(), set.vertexCounts.size()));
    a = std::clamp(a, 0, n);
    b = std::clamp(b, a, n);
    if (a == b) return 0;
    return static_cast<int64_t>(set.firstVertex[static_cast<size_t>(b - 1)]) + set.vertexCounts[static_cast<size_t>(b - 1)] -
           set.firstVertex[static_cast<size_t>(a)];
}

// The largest end whose fibers [first, end) stay within `vertices`, at
// least first + 1: a piece never takes more than its budget allows, unless
// one fiber alone does.
int endForVertices(const FiberSet& set, int first, int total, double vertices) {
    int lo = first + 1, hi = total;
    while (lo < hi) {
        const int mid = lo + (hi - lo + 1) / 2;
        if (static_cast<double>(verticesOf(set, first, mid)) <= vertices)
            lo = mid;
        else
            hi = mid - 1;
    }
    return std::min(lo, total);
}

void updateRate(double& rate, double ms, int64_t vertices) {
    if (vertices <= 0 || ms <= 0.0) return;
    const double measured = ms / static_cast<double>(vertices);
    rate = measured > rate ? measured : 0.5 * rate + 0.5 * measured;
}

}  // namespace

FrameCycle::~FrameCycle() = default;

double FrameCycle::now() const {
    if (clock_) return clock_();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool FrameCycle::ensureLayer(Layer& layer, int width, int height) {
    // The entry points come from GLEW, which a load initialises; a paint
    // before any load must not find them missing (a failed window-system
    // step of glewInit leaves the GL pointers in place, as initIllumination
    // notes).
    if (glGenFramebuffers == nullptr) glewInit();
    if (glGenFramebuffers == nullptr || glBlitFramebuffer == nullptr || glGenRenderbuffers == nullptr) return false;
    if (layer.framebuffer != 0 && layer.width == width && layer.height == height) return true;
    if (layer.framebuffer == 0) {
        glGenFramebuffers(1, &layer.framebuffer);
        glGenRenderbuffers(1, &layer.colour);
        glGenRenderbuffers(1, &layer.depth);
    }
    layer.key.reset();
    composedKey_.reset();
    layer.width = width;
    layer.height = height;
    // The window's own formats: 24-bit colour without alpha (translucent
    // lines leave no see-through pixels) and a 24-bit depth buffer, so that
    // depth tests decide as they do in the window.
    glBindRenderbuffer(GL_RENDERBUFFER, layer.colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, layer.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, layer.framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, layer.colour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, layer.depth);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void FrameCycle::release() {
    for (Layer* layer : {&shown_, &building_, &coarse_, &composed_}) {
        if (layer->framebuffer != 0) {
            glDeleteFramebuffers(1, &layer->framebuffer);
            glDeleteRenderbuffers(1, &layer->colour);
            glDeleteRenderbuffers(1, &layer->depth);
        }
        *layer = Layer{};
    }
    build_ = Build{};
    composedKey_.reset();
}

namespace {

void copyColour(uint32_t from, uint32_t to, int width, int height) {
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, to);
}

}  // namespace

void FrameCycle::show(const Layer& layer, Workspace& ws, int width, int height, uint32_t target, bool keep) {
    if (!keep) {
        copyColour(layer.framebuffer, target, width, height);
        restoreGlState(layer.after);
        drawOverlayPasses(ws, width, height);
        ++counters_.overlayDraws;
        return;
    }
    const ComposedKey key{layer.generation, overlayKey(ws, width, height)};
    if (composedKey_ != key) {
        copyColour(layer.framebuffer, composed_.framebuffer, width, height);
        // The overlay continues from the state the scene layer left, as it
        // does in one frame.
        restoreGlState(layer.after);
        drawOverlayPasses(ws, width, height);
        composedAfter_ = captureGlState();
        composedKey_ = key;
        ++counters_.overlayDraws;
    }
    copyColour(composed_.framebuffer, target, width, height);
    restoreGlState(composedAfter_);
}

double FrameCycle::estimatedFullCost(const std::vector<SceneStep>& steps) const {
    double ms = 0.0;
    for (const SceneStep& step : steps) {
        if (step.set == nullptr) continue;
        ms += msPerVertex_[static_cast<size_t>(step.costKind)] *
              static_cast<double>(verticesOf(*step.set, 0, step.set->fiberCount()));
    }
    return ms;
}

// A coarse layer draws at least this many fibers of its subset (or all of a
// smaller one), so that a slow or busy renderer still shows the bundles
// while the view moves: that many thinned fibers cost little beside the
// frame's fixed work.
constexpr double kCoarseFloorFibers = 4096.0;

void FrameCycle::drawCoarse(Workspace& ws, int width, int height, const SceneKey& key) {
    const std::vector<SceneStep> steps = sceneLayerSteps(ws, width, height);
    const auto fiberSteps = std::count_if(steps.begin(), steps.end(), [](const SceneStep& s) { return s.set != nullptr; });
    const double perStep = budgetMs_ / static_cast<double>(std::max<std::ptrdiff_t>(fiberSteps, 1));
    int64_t drawnVertices = 0;
    size_t view = 0;
    glBindFramebuffer(GL_FRAMEBUFFER, coarse_.framebuffer);
    for (const SceneStep& step : steps) {
        if (step.set == nullptr) {
            step.cheap();
            continue;
        }
        // Each view that draws fibers has a rate of its own: a small inset
        // draws the same vertices far faster than the main view, and one
        // shared rate, pulled back and forth, let the main view overrun.
        if (coarseRates_.size() <= view) coarseRates_.resize(view + 1, msPerVertex_[kCoarseCost]);
        double& rate = coarseRates_[view++];
        const int coarseFibers = lodFiberCount(*step.set);
        const double perFiber = coarseFibers > 0 ? static_cast<double>(lodVertexCount(*step.set)) / coarseFibers
                                                 : static_cast<double>(kLodPointsPerFiber);
        const double n = std::max(perStep / (rate * perFiber), kCoarseFloorFibers);
        const int64_t buildsBefore = lodBuildCount(*step.set);
        glFinish();
        const double start = now();
        const int64_t vertices = step.coarse(static_cast<int>(std::min(n, 2e9)));
        glFinish();
        // The first coarse layer of a fiber list also builds its subset:
        // that time says nothing of the drawing rate.
        if (lodBuildCount(*step.set) == buildsBefore) updateRate(rate, now() - start, vertices);
        drawnVertices += vertices;
    }
    counters_.coarseVertices = drawnVertices;
    coarse_.after = captureGlState();
    coarse_.key = key;
    finished(coarse_);
    ++counters_.coarseScenes;
}

bool FrameCycle::continueBuild(Workspace& ws, int width, int height, double budgetMs) {
    const std::vector<SceneStep> steps = sceneLayerSteps(ws, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, building_.framebuffer);
    const double start = now();
    int slices = 0;
    while (build_.step < steps.size()) {
        const SceneStep& step = steps[build_.step];
        if (step.set == nullptr) {
            step.cheap();
            ++build_.step;
            continue;
        }
        if (!build_.stepStarted) {
            build_.stepStart = captureGlState();
            build_.stepStarted = true;
            build_.nextFiber = 0;
        }
        // What is left of the budget; a sliver is left to the next paint.
        const double remaining = budgetMs - (now() - start);
        if (slices > 0 && (remaining < 0.1 * budgetMs || sliceLimit_ > 0)) return false;
        const FiberSet& set = *step.set;
        const int total = set.fiberCount();
        double& rate = msPerVertex_[static_cast<size_t>(step.costKind)];
        int end = total;
        if (build_.nextFiber < total) {
            end = endForVertices(set, build_.nextFiber, total, std::max(remaining, 0.0) / rate);
            if (sliceLimit_ > 0) end = std::min(end, build_.nextFiber + sliceLimit_);
        }
        restoreGlState(build_.stepStart);
        glFinish();
        const double sliceStart = now();
        step.fibers(FiberRange{build_.nextFiber, end}, end >= total);
        glFinish();
        const double sliceMs = now() - sliceStart;
        updateRate(rate, sliceMs, verticesOf(set, build_.nextFiber, end));
        counters_.longestSliceMs = std::max(counters_.longestSliceMs, sliceMs);
        ++slices;
        ++counters_.fullSlices;
        build_.nextFiber = end;
        if (end >= total) {
            build_.stepStarted = false;
            ++build_.step;
        }
    }
    building_.after = captureGlState();
    return true;
}

PaintResult FrameCycle::paint(Workspace& ws, int width, int height, uint32_t target, bool moving) {
    ++counters_.paints;
    const SceneKey key = sceneKey(ws, width, height);
    if (!ensureLayer(shown_, width, height) || !ensureLayer(building_, width, height) ||
        !ensureLayer(coarse_, width, height) || !ensureLayer(composed_, width, height)) {
        // No framebuffer objects: every paint is a whole frame, into the
        // target the caller has bound.
        drawFrame(ws, width, height);
        return PaintResult::Complete;
    }
    // A slice texture waiting for its upload changes the planes' pixels
    // without changing the key: nothing kept shows it.
    const bool uploadPending = ws.volumeLoaded && std::any_of(ws.sliceUploadPending.begin(), ws.sliceUploadPending.end(),
                                                              [](uint8_t p) { return p != 0; });
    if (uploadPending) {
        shown_.key.reset();
        coarse_.key.reset();
        composedKey_.reset();
        if (build_.active) ++counters_.fullScenesDropped;
        build_ = Build{};
    }

    if (shown_.key == key) {
        if (build_.active) {
            ++counters_.fullScenesDropped;
            build_ = Build{};
        }
        ++counters_.reusedScenes;
        show(shown_, ws, width, height, target);
        return PaintResult::Complete;
    }
    if (moving) {
        if (build_.active) {
            ++counters_.fullScenesDropped;
            build_ = Build{};
        }
        if (coarse_.key != key) drawCoarse(ws, width, height, key);
        // Each frame of a moving view is shown once: composing it for
        // repaints would only cost a copy.
        show(coarse_, ws, width, height, target, false);
        return PaintResult::Coarse;
    }
    if (build_.active && !(build_.key == key)) {
        ++counters_.fullScenesDropped;
        build_ = Build{};
    }
    if (!build_.active) {
        build_.active = true;
        build_.key = key;
        ++counters_.fullScenesStarted;
        // A layer that cannot be done within the budget shows its coarse
        // picture first, at once; the full one follows in the next paints.
        if (sliceLimit_ == 0 && estimatedFullCost(sceneLayerSteps(ws, width, height)) > budgetMs_ &&
            coarse_.key != key) {
            drawCoarse(ws, width, height, key);
            show(coarse_, ws, width, height, target);
            return PaintResult::Drawing;
        }
    }
    if (continueBuild(ws, width, height, budgetMs_)) {
        std::swap(shown_, building_);
        shown_.key = key;
        finished(shown_);
        build_ = Build{};
        ++counters_.fullScenesDone;
        show(shown_, ws, width, height, target);
        return PaintResult::Complete;
    }
    if (coarse_.key != key) drawCoarse(ws, width, height, key);
    show(coarse_, ws, width, height, target);
    return PaintResult::Drawing;
}

}  // namespace vardel
