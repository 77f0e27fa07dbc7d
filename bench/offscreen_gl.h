#pragma once

// The GL context of the drawing benchmarks: an offscreen surface with a
// square framebuffer, made once per process with the view's GL state.
namespace vardel::bench {

// False without a display (the benchmarks then skip with a message).
// The framebuffer is `side` pixels square; the first call decides it.
bool offscreenGlReady(int side);

// Clears a `side`-pixel square viewport and looks at the unit scene from
// 2.5 units away, turned 30 degrees about (1, 1, 0).
void beginBenchFrame(int side);

}  // namespace vardel::bench
