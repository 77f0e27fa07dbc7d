#include <gtest/gtest.h>

#include <vector>

#include "workspace/wheel_notches.h"

namespace vardel {
namespace {

using Phase = WheelNotches::Phase;

struct Delta {
    int delta;
    Phase phase;
    int region;
    uint64_t ms;
    int notches;  // handed on
};

// Each case is one sequence of wheel messages on a fresh accumulator.
TEST(WheelNotches, PartsOfANotchAddUpOnlyWithinOneGestureOverOneRegion) {
    const struct {
        const char* name;
        std::vector<Delta> deltas;
    } cases[] = {
        {"whole notches pass at once", {{120, Phase::None, 1, 0, 120}, {-240, Phase::None, 1, 10, -240}}},
        {"quarters add up",
         {{30, Phase::None, 1, 0, 0}, {30, Phase::None, 1, 10, 0}, {30, Phase::None, 1, 20, 0},
          {30, Phase::None, 1, 30, 120}}},
        {"a pause starts a new gesture",
         {{60, Phase::None, 1, 0, 0}, {60, Phase::None, 1, WheelNotches::kGesturePauseMs, 0},
          {60, Phase::None, 1, WheelNotches::kGesturePauseMs + 10, 120}}},
        {"another viewport starts afresh",
         {{90, Phase::None, 1, 0, 0}, {90, Phase::None, 2, 10, 0}, {30, Phase::None, 2, 20, 120}}},
        {"a gesture's end drops its rest",
         {{90, Phase::Begin, 1, 0, 0}, {0, Phase::End, 1, 10, 0}, {30, Phase::Begin, 1, 20, 0},
          {90, Phase::Update, 1, 30, 120}}},
        {"a new gesture drops an unfinished one's rest",
         {{90, Phase::Update, 1, 0, 0}, {90, Phase::Begin, 1, 10, 0}, {30, Phase::Momentum, 1, 20, 120}}},
        {"opposite directions cancel", {{60, Phase::None, 1, 0, 0}, {-60, Phase::None, 1, 10, 0},
                                        {120, Phase::None, 1, 20, 120}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WheelNotches wheel;
        for (size_t k = 0; k < c.deltas.size(); ++k) {
            const Delta& d = c.deltas[k];
            EXPECT_EQ(wheel.add(d.delta, d.phase, d.region, d.ms), d.notches) << "message " << k;
        }
    }
}

}  // namespace
}  // namespace vardel
