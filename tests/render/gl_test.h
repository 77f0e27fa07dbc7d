#pragma once

#include <gtest/gtest.h>

#include <GL/glu.h>

#include <string>
#include <vector>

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

    // Clears the framebuffer and looks through the 3D views' 45-degree
    // perspective; the model-view matrix is left at identity.
    void beginPerspectiveFrame() const {
        glViewport(0, 0, width_, height_);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(45.0, static_cast<double>(width_) / height_, 0.001, 1000.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

    // Reads the framebuffer back.
    Image grabImage() {
        gl_->grab();
        Image image;
        image.reserve(static_cast<size_t>(width_) * height_);
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) image.push_back(gl_->at(x, y));
        return image;
    }

    // The brightest pixel (by red + green + blue) of column x within rows
    // y0..y1 of the last grab: a thin line's centre wherever it was
    // rasterised.
    Pixel brightestInColumn(int x, int y0, int y1) const {
        Pixel best;
        for (int y = y0; y <= y1; ++y) {
            const Pixel p = gl_->at(x, y);
            if (p.r + p.g + p.b > best.r + best.g + best.b) best = p;
        }
        return best;
    }

    // The glyphs are GLUT spheres, which need glutInit once.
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
