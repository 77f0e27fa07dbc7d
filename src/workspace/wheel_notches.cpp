#include "workspace/wheel_notches.h"

namespace vardel {

int WheelNotches::add(int delta, Phase phase, int region, uint64_t timestampMs) {
    const bool paused = seen_ && phase == Phase::None && timestampMs - lastMs_ >= kGesturePauseMs;
    if (phase == Phase::Begin || region != region_ || paused) remainder_ = 0;
    seen_ = true;
    region_ = region;
    lastMs_ = timestampMs;

    remainder_ += delta;
    const int whole = remainder_ / 120 * 120;
    remainder_ -= whole;
    if (phase == Phase::End) remainder_ = 0;
    return whole;
}

}  // namespace vardel
