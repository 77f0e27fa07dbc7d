#pragma once

namespace vardel {
struct FiberSet;
}

namespace vardel::bench {

// The streamline count of a whole-brain benchmark: VARDEL_BENCH_STREAMLINES
// when set, `fallback` otherwise.
int benchStreamlineCount(int fallback);

// Fills `set` with `count` smoothly wandering lines of `points` points in a
// brain-sized box (millimetres), loaded as a tractogram without tensors is:
// no samples, the points handed on. The same seed every time.
void loadWanderingStreamlines(FiberSet& set, int count, int points);

}  // namespace vardel::bench
