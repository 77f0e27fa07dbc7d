#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "render/frame.h"
#include "render/gl_state_snapshot.h"
#include "render/scene_key.h"
#include "workspace/workspace.h"

namespace vardel {

// What one paint showed.
enum class PaintResult {
    Complete,  // the full-quality frame of the current state
    Coarse,    // the level of detail of a moving view
    Drawing,   // a full frame is being drawn in pieces: paint again soon
};

// Counters for tests and the measurements.
struct FrameCycleCounters {
    int64_t paints = 0;
    int64_t reusedScenes = 0;     // paints that showed a kept scene layer again
    int64_t coarseScenes = 0;     // level-of-detail scene layers drawn
    int64_t fullScenesStarted = 0;
    int64_t fullScenesDone = 0;
    int64_t fullScenesDropped = 0;  // replaced by a newer state before done
    int64_t fullSlices = 0;         // pieces of full scene layers drawn
    int64_t overlayDraws = 0;       // overlays drawn over a scene layer
    double longestSliceMs = 0.0;    // the longest piece of a full layer, by the cycle's clock
    int64_t coarseVertices = 0;     // vertices the last coarse layer drew
};

// The frame cycle of a window without a fast GPU. The scene layer (the
// fibers and what is drawn with them, sceneLayerSteps) is drawn into an
// off-screen framebuffer and kept with the SceneKey it shows; a paint
// whose key has not changed copies it and draws only the overlay, so that
// dialogs, tab switches, the pointer and widgets do not redraw the fibers.
//
// While the view moves, the scene layer is drawn coarsely within the time
// budget. A full-quality layer that does not fit in the budget is drawn in
// pieces, one per paint, each within the budget, into a second framebuffer,
// in the fibers' order and each piece from the GL state the previous one
// stopped in, so that the finished layer is the one-go frame pixel for
// pixel. Until it is done the paint shows the coarse layer of the same
// state and says Drawing; a newer state drops it. A half-drawn full layer
// is never shown: a run of fibers in index order would show some bundles
// whole and others missing, which misleads more than a coarse picture.
class FrameCycle {
public:
    FrameCycle() = default;
    FrameCycle(const FrameCycle&) = delete;
    FrameCycle& operator=(const FrameCycle&) = delete;
    ~FrameCycle();

    // One paint of width x height into the framebuffer `target` (bound
    // afterwards). `moving`: a drag or wheel gesture is in progress.
    PaintResult paint(Workspace& ws, int width, int height, uint32_t target, bool moving);

    // Milliseconds a paint may spend on the scene layer (default 50).
    void setBudget(double milliseconds) { budgetMs_ = milliseconds; }
    double budget() const { return budgetMs_; }
    // Test hook: at most this many fibers per piece of a full layer and
    // one piece per paint (0: as the budget allows), so that a small scene
    // is drawn in many pieces.
    void setSliceLimit(int fibers) { sliceLimit_ = fibers; }

    // Test hook: the clock that times the pieces, in milliseconds (a
    // steady clock by default).
    void setClock(std::function<double()> milliseconds) { clock_ = std::move(milliseconds); }

    const FrameCycleCounters& counters() const { return counters_; }
    // Deletes the framebuffers; with the context that made them current.
    void release();

private:
    struct Layer {
        uint32_t framebuffer = 0, colour = 0, depth = 0;
        int width = 0, height = 0;
        std::optional<SceneKey> key;
        GlStateSnapshot after;  // the state the layer's last step left
        uint64_t generation = 0;  // renewed whenever the layer is drawn again
    };
    // What the composed frame (a scene layer and the overlay over it) shows.
    struct ComposedKey {
        uint64_t layer = 0;  // the scene layer's generation
        uint64_t overlay = 0;
        bool operator==(const ComposedKey&) const = default;
    };
    struct Build {
        bool active = false;
        SceneKey key;
        size_t step = 0;
        int nextFiber = 0;
        bool stepStarted = false;
        GlStateSnapshot stepStart;
    };

    bool ensureLayer(Layer& layer, int width, int height);
    // The layer with the overlay over it into `target`: the overlay drawn
    // into the composed frame only when the layer or the overlay changed,
    // else the composed frame copied; without `keep`, drawn straight over
    // the target. The context is left in the state the overlay left, as
    // after a frame drawn in one go.
    void show(const Layer& layer, Workspace& ws, int width, int height, uint32_t target, bool keep = true);
    void finished(Layer& layer) { layer.generation = ++generations_; }
    double now() const;
    void drawCoarse(Workspace& ws, int width, int height, const SceneKey& key);
    // Runs the build for about the budget; true when the layer is done.
    bool continueBuild(Workspace& ws, int width, int height, double budgetMs);
    double estimatedFullCost(const std::vector<SceneStep>& steps) const;

    Layer shown_, building_, coarse_, composed_;
    std::optional<ComposedKey> composedKey_;
    GlStateSnapshot composedAfter_;  // the state the overlay left
    uint64_t generations_ = 0;
    Build build_;
    double budgetMs_ = 50.0;
    int sliceLimit_ = 0;
    std::function<double()> clock_;
    // Milliseconds per vertex, measured: lines, tubes, glyphs, coarse lines.
    // They start as a slow software renderer's, so that the first piece
    // stays within the budget; a slower measurement is taken at once, a
    // faster one half-way, so that pieces shrink quickly and grow slowly.
    std::array<double, 4> msPerVertex_{4e-3, 4e-2, 0.5, 4e-3};
    // The coarse lines' rate of each view that draws fibers, in scene order.
    std::vector<double> coarseRates_;
    FrameCycleCounters counters_;
};

}  // namespace vardel
