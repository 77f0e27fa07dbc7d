#pragma once

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>

#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace vardel::testing {

struct Pixel {
    int r = 0, g = 0, b = 0;
};

inline bool isBlack(Pixel p) { return p.r == 0 && p.g == 0 && p.b == 0; }

// "(r, g, b)", for failure messages.
inline std::string show(Pixel p) {
    return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ")";
}

// A read-back frame, row by row from the bottom.
using Image = std::vector<Pixel>;

inline bool sameImage(const Image& a, const Image& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](Pixel p, Pixel q) { return p.r == q.r && p.g == q.g && p.b == q.b; });
}

// A compatibility-profile context current on an offscreen surface, drawing
// into a framebuffer object of the requested size. One per test process.
class OffscreenGl {
public:
    // Null with `why` set when there is no display or no context.
    static OffscreenGl* get(std::string& why) {
        std::unique_ptr<OffscreenGl>& instance = slot();
        static std::string failure;
        static bool tried = false;
        if (!tried) {
            tried = true;
            if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
                failure = "no display (run under xvfb-run)";
            } else {
                auto gl = std::unique_ptr<OffscreenGl>(new OffscreenGl);
                if (gl->ready_) instance = std::move(gl);
                else failure = "no OpenGL context";
            }
        }
        why = failure;
        return instance.get();
    }

    // Qt's per-thread data is gone by the time statics are destroyed, so the
    // context must go before main returns (a test environment calls this).
    static void shutdown() { slot().reset(); }

    // Binds a fresh framebuffer of width x height.
    void target(int width, int height) {
        fbo_ = std::make_unique<QOpenGLFramebufferObject>(width, height,
                                                          QOpenGLFramebufferObject::CombinedDepthStencil);
        fbo_->bind();
        width_ = width;
        height_ = height;
    }

    // The bound framebuffer's GL name.
    unsigned framebuffer() const { return fbo_->handle(); }
    // The last grab's RGBA bytes, origin bottom-left.
    const std::vector<uint8_t>& pixels() const { return pixels_; }

    // Reads back the framebuffer, origin bottom-left.
    void grab() {
        glFinish();
        pixels_.assign(static_cast<size_t>(width_) * height_ * 4, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
    }

    Pixel at(int x, int y) const {
        const size_t k = (static_cast<size_t>(y) * width_ + x) * 4;
        return {pixels_[k], pixels_[k + 1], pixels_[k + 2]};
    }

private:
    static std::unique_ptr<OffscreenGl>& slot() {
        static std::unique_ptr<OffscreenGl> instance;
        return instance;
    }

    OffscreenGl() {
        static int argc = 1;
        static char name[] = "test_render";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QGuiApplication>(argc, argv);
        QSurfaceFormat format;
        format.setRenderableType(QSurfaceFormat::OpenGL);
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        format.setVersion(2, 1);
        format.setRedBufferSize(8);
        format.setGreenBufferSize(8);
        format.setBlueBufferSize(8);
        format.setDepthBufferSize(24);
        format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
        surface_ = std::make_unique<QOffscreenSurface>();
        surface_->setFormat(format);
        surface_->create();
        context_ = std::make_unique<QOpenGLContext>();
        context_->setFormat(format);
        ready_ = surface_->isValid() && context_->create() && context_->makeCurrent(surface_.get());
    }

    std::unique_ptr<QGuiApplication> app_;
    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
    std::vector<uint8_t> pixels_;
    int width_ = 0, height_ = 0;
    bool ready_ = false;
};

}  // namespace vardel::testing
