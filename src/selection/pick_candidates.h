#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "workspace/viewport.h"

namespace vardel {

struct Workspace;

// The pick region of a 3D pick: 5 x 5 pixels around the pointer.
inline constexpr double kPickRegionSize = 5.0;

// Which fibers a selection-mode pick of the left 3D viewport can hit, found
// on the CPU so that the GL pass draws only those: a pass over every fiber
// per pick is what makes picking slow (a brush stroke picks every 4 pixels).
//
// Why the GL pass then returns exactly the records of a pass over all
// pickable fibers: selection mode records a name when one of its primitives
// survives clipping to the pick frustum, whose sides are the pick square in
// window coordinates. A segment whose ends both lie in front of the eye
// projects to the straight segment between the projected ends, inside the
// box of those two points; a fiber none of whose segments (or, for a single
// sample, whose point) has that box within reach of the pick square cannot
// have any part in the frustum. The vertices are projected with the same
// matrices as the GL pass, in double; the reach adds 2 pixels plus 1e-4 of
// the coordinates' size to the square, far beyond the float rounding of GL's
// own transform. Fibers with a sample near or behind the eye plane (clip w
// below half the near plane), where projections break down, are always
// kept. Dropping fibers that produce no record leaves the records of the
// others unchanged, in the same order, so overflow happens exactly as well.
class PickCandidates {
public:
    // Ascending indices of the pickable fibers of the left set that a pick
    // at window point (x, y) (y downwards) may hit. The projection of the
    // vertices is kept while camera, viewport and points stay the same (as
    // during a hover or a stroke with the camera locked).
    const std::vector<int>& at(const Workspace& ws, int x, int y);

private:
    struct Key {
        std::array<float, 16> transform{};
        float zoom = 0.0f, panX = 0.0f, panY = 0.0f;
        Viewport viewport{};
        uint64_t pointsStamp = 0;
        size_t vertexFloats = 0;
        float scale = 0.0f;
        std::array<float, 3> center{};
        bool operator==(const Key&) const = default;
    };
    void project(const Workspace& ws);

    Key key_{};
    bool projected_ = false;
    // Window coordinates (origin bottom-left) of every vertex.
    std::vector<float> windowX_, windowY_;
    std::vector<uint8_t> nearEye_;
    // Per fiber: the box of its vertices' window coordinates, and whether a
    // vertex lies near or behind the eye.
    std::vector<float> boxX0_, boxX1_, boxY0_, boxY1_;
    std::vector<uint8_t> fiberNearEye_;
    std::vector<int> result_;
};

}  // namespace vardel
