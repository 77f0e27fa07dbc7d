#pragma once

namespace vardel {

// A rectangle in window pixels, origin at the bottom-left of the client area;
// x1 and y1 are the right and top edges.
struct Viewport {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
    bool operator==(const Viewport&) const = default;
};

}  // namespace vardel
