#pragma once

#include <cstdint>

namespace vardel {

// Turns wheel deltas (eighths of a degree, 120 per notch) into whole notches
// for the zoom, which divides by the delta and would shrink on a small
// positive one. High-resolution wheels and touchpads send parts of a notch;
// they are summed, but only within one gesture over one region: the
// remainder is dropped when a gesture begins or ends, when the pointer is
// over another region than at the last delta, and, for devices that mark
// no gestures, after a pause between deltas.
class WheelNotches {
public:
    enum class Phase { None, Begin, Update, End, Momentum };

    // A pause this long between unmarked deltas starts a new gesture.
    static constexpr uint64_t kGesturePauseMs = 500;

    // Adds one delta at `timestampMs` over `region`; returns the whole
    // notches to hand on now, as a multiple of 120 (0 for none).
    int add(int delta, Phase phase, int region, uint64_t timestampMs);

    int remainder() const { return remainder_; }

private:
    int remainder_ = 0;
    int region_ = 0;
    uint64_t lastMs_ = 0;
    bool seen_ = false;
};

}  // namespace vardel
