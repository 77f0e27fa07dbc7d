#pragma once

#include <gtest/gtest.h>

#include <string>

#include "render/gl_harness.h"
#include "render/gl_setup.h"

namespace vardel::testing {

// Qt's per-thread data is gone by the time statics are destroyed, so the
// shared context goes when the tests of the binary have run. One
// registration per binary, whichever files of it include this.
class ShutdownGl : public ::testing::Environment {
public:
    void TearDown() override { OffscreenGl::shutdown(); }
};
inline ::testing::Environment* const shutdownGl = ::testing::AddGlobalTestEnvironment(new ShutdownGl);

// The fixture of the drawing tests: the shared context with a fresh
// framebuffer of the derived fixture's size, in the view's own state
// (smooth lines and points, blending); skipped, with the reason, where
// there is no context. A derived SetUp calls this one first and returns
// when gl_ is null.
class GlTest : public ::testing::Test {
protected:
    GlTest(int width, int height) : width_(width), height_(height) {}

    void SetUp() override {
        std::string why;
        gl_ = OffscreenGl::get(why);
        if (gl_ == nullptr) GTEST_SKIP() << why;
        gl_->target(width_, height_);
        initGlState();
    }

    // GLUT's solids (glyph spheres, the frame cube's text) need it once.
    static void initTestGlut() {
        static int argc = 1;
        static char name[] = "vardel_test";
        static char* argv[] = {name, nullptr};
        initGlut(argc, argv);
    }

    OffscreenGl* gl_ = nullptr;

private:
    const int width_;
    const int height_;
};

}  // namespace vardel::testing
