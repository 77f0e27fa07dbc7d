#pragma once

#include "data/fiber_set.h"

namespace vardel {

// Once at start-up, before any GLUT shape is drawn (the tensor glyphs are
// GLUT spheres); no GLUT window is made.
void initGlut(int& argc, char** argv);

// The state every frame starts from, set once when the view's context is
// made: smooth shading, black opaque clear colour, clear depth 1, smoothed
// and blended lines and points.
void initGlState();

// After each load of `set`: loads the GL entry points (GLEW), clears the
// renderer's error callback and, when the context has multitexturing, builds
// the lit-line lookup tables (light (0, 0, 1), ka 0.05, kd 0.8, ks 1, n 10).
// Needs the view's context current.
void initIllumination(FiberSet& set);

}  // namespace vardel
